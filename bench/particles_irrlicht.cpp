// Irrlicht 1.8's particle system scene node beside our emitters (bench/particles.cpp).
#include <benchmark/benchmark.h>
#include <irrlicht.h>

// Irrlicht's box emitters at 100,000 live particles, animated and drawn on its
// null driver. One node holds at most 16,250 particles (16-bit indices), so
// seven nodes of about 14,286 make up the number.
void IrrlichtParticleNode(benchmark::State& state) {
  irr::IrrlichtDevice* device = irr::createDevice(irr::video::EDT_NULL);
  if (!device) {
    state.SkipWithError("no Irrlicht device");
    return;
  }
  irr::scene::ISceneManager* scene = device->getSceneManager();
  scene->addCameraSceneNode(nullptr, irr::core::vector3df(0, 0, -50), irr::core::vector3df(0, 0, 0));
  constexpr int kNodes = 7;
  constexpr irr::u32 kPerNode = 14286;
  irr::scene::IParticleSystemSceneNode* nodes[kNodes];
  for (auto& node : nodes) {
    node = scene->addParticleSystemSceneNode(false);
    irr::scene::IParticleEmitter* emitter = node->createBoxEmitter(
        irr::core::aabbox3d<irr::f32>(-30, 0, -30, 30, 1, 30), irr::core::vector3df(0, 0.01f, 0), kPerNode, kPerNode,
        irr::video::SColor(0, 255, 255, 255), irr::video::SColor(0, 255, 255, 255), 100000, 100000);
    node->setEmitter(emitter);
    emitter->drop();
  }
  irr::u32 now = 0;
  // Fill them: one second of emission, in steps of 20 ms.
  for (int i = 0; i < 50; ++i) {
    now += 20;
    for (auto* node : nodes) node->doParticleSystem(now);
  }
  // Then a pass: the simulation and the drawing, 5 ms apart.
  for (auto _ : state) {
    now += 5;
    device->getTimer()->setTime(now);
    for (auto* node : nodes) node->doParticleSystem(now);
    scene->drawAll();
  }
  state.counters["particles"] = kNodes * kPerNode;
  device->drop();
}
