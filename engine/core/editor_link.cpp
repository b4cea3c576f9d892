#include <cstring>

#include "engine/core/core.h"
#include "platform/shm.h"

namespace engine::core {
namespace {

constexpr char kAreaName[] = "CORVANEEDITORMESSAGE";
constexpr char kDebuggerTitle[] = "CorvaneDebugger";
constexpr uint32_t kEditorMessage = 1034;  // the user message the debugger's window answers
constexpr int32_t kTextCode = 31;

int32_t* g_stopFlag = nullptr;

// Sends the message to the top-level window with that title and returns its
// answer. Another program's window cannot be found by its title through the
// window system here, so there is never one to answer: 0.
int32_t SendToWindowTitled(const char* title, uint32_t message, int32_t code) {
  (void)title;
  (void)message;
  (void)code;
  return 0;
}

}  // namespace

int32_t SendEditorMessage(int32_t code, const void* bytes, int32_t length) {
  if (length < 0 || length > kEditorMessageCapacity || (length > 0 && !bytes)) return 0;
  uint8_t* area = platform::shm::OpenBlock(kAreaName, static_cast<size_t>(kEditorMessageCapacity) + 4);
  if (!area) return 0;
  std::memcpy(area, &length, 4);
  if (length > 0) std::memcpy(area + 4, bytes, static_cast<size_t>(length));
  return SendToWindowTitled(kDebuggerTitle, kEditorMessage, code);
}

int32_t SendEditorText(const char* text) {
  if (!text) text = "";
  size_t size = std::strlen(text) + 1;
  int32_t answer = size <= static_cast<size_t>(kEditorMessageCapacity)
                       ? SendEditorMessage(kTextCode, text, static_cast<int32_t>(size))
                       : 0;
  if (g_stopFlag) *g_stopFlag = 1;
  return answer;
}

void SetEditorStopFlag(int32_t* flag) { g_stopFlag = flag; }

}  // namespace engine::core
