// The first check of the machine: an SDL window with an OpenGL 4.5
// compatibility context under the offscreen driver clears to a colour and
// reads it back.
#include <SDL2/SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include "platform/services.h"

#include "platform/window_sdl.h"

TEST(GlProbe, OffscreenContextClearsAndReadsBack) {
  ASSERT_TRUE(platform::EnsureSdlVideo()) << SDL_GetError();
  platform::WindowDesc desc;
  desc.title = "probe";
  desc.width = 64;
  desc.height = 48;
  auto window = platform::SdlWindow::Create(desc);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  auto* sdl = static_cast<SDL_Window*>(window->NativeHandle());
  SDL_GLContext context = SDL_GL_CreateContext(sdl);
  platform::NoteGraphicsContext();
  ASSERT_NE(context, nullptr) << SDL_GetError();
  ASSERT_EQ(SDL_GL_MakeCurrent(sdl, context), 0);
  EXPECT_GE(epoxy_gl_version(), 45);
  GLint mask = 0;
  glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &mask);
  EXPECT_TRUE(mask & GL_CONTEXT_COMPATIBILITY_PROFILE_BIT);

  glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  uint8_t px[4] = {};
  glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
  EXPECT_NEAR(px[0], 51, 1);
  EXPECT_NEAR(px[1], 102, 1);
  EXPECT_NEAR(px[2], 153, 1);
  EXPECT_EQ(px[3], 255);
  SDL_GL_DeleteContext(context);
}
