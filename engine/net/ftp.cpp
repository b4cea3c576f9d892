#include "engine/net/ftp.h"

#include <curl/curl.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/core.h"
#include "engine/net/ftp_listing.h"
#include "platform/fs.h"
#include "platform/services.h"

namespace engine::net::ftp {
namespace {

constexpr size_t kPendingLimit = 256 * 1024;  // received but not yet asked-for bytes
constexpr int kShortPolls = 10;               // a step waits at most this many polls of
constexpr int kPollMs = 10;                   // this many milliseconds

// The total time limit and the low-speed limit of one request, on the
// platform's clock: the time it started and the span the speed is measured over.
struct Watch {
  uint32_t start = 0;
  uint32_t spanStart = 0;
  uint64_t spanBytes = 0;
};

// A stepped download first lists the folder (for the file's size and the
// server's spelling of its name), then fetches the file; both requests run
// only while the caller steps.
enum class StepPhase { kListing, kFile };

struct Download {
  platform::fs::ReplaceFile local;
  StepPhase phase = StepPhase::kFile;
  std::string remote;  // the name asked for
  std::string url;     // the file's
  ListingFormat listingFormat = ListingFormat::kMlsd;
  std::string listingText;
  std::string pending;
  bool done = false;
  bool paused = false;
  CURLcode result = CURLE_OK;
  uint64_t written = 0, lastWritten = 0, read = 0;
  uint64_t received = 0;  // bytes the server sent, for the size limit
  int64_t total = 0;
  uint32_t lastChange = 0;
  Watch watch;  // the request's limits hold for the whole download, however the caller paces it
};

struct State {
  core::ErrorHandlerState* error = nullptr;
  core::CoreData* core = nullptr;
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  bool connected = false;
  std::string host;  // "name:port"
  std::string user;
  char password[kTextSize] = {};
  // The remote folder: components below the login folder, or below the root.
  bool absolute = false;
  std::vector<std::string> folder;
  std::string text;            // the text buffer
  bool errorFlag = false;
  std::string reply;           // the last final reply line of the running request
  std::vector<ListingEntry> listing;
  size_t listingNext = 0;
  bool listing_open = false;
  bool listingCut = false;     // the server's listing held more than the entries kept
  std::string entryName;
  int32_t entryKind = -1, entrySize = 0;
  int32_t progress = -1;
  std::unique_ptr<Download> download;
  Limits limits;
  std::string stopText;        // why the module itself stopped the running request
  ~State() { explicit_bzero(password, sizeof password); }
};

State& S() {
  static State state;
  return state;
}

void Wipe(char* buffer, size_t size) { explicit_bzero(buffer, size); }

// Whether a text may end inside a copy of the password: a server's reply line
// may be cut anywhere, and so may a name cut at its limit. The module's own
// texts, replies already masked and whole names cannot; masking their ends
// would garble them whenever they end in the password's first letters.
enum class Cut { kMayEndInside, kWhole };

// Whether the character at `at` of a text is part of a word (a letter or a
// digit); outside the text is no word.
bool InWord(std::string_view text, size_t at) {
  return at < text.size() && std::isalnum(static_cast<unsigned char>(text[at])) != 0;
}

// Whether `text` holds `part` at `at`, letters compared without regard to case.
bool SameAt(std::string_view text, size_t at, std::string_view part) {
  if (at > text.size() || text.size() - at < part.size()) return false;
  for (size_t i = 0; i < part.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[at + i])) != std::tolower(static_cast<unsigned char>(part[i])))
      return false;
  }
  return true;
}

// A password this long is masked inside longer words too; a shorter one only
// where it stands as a word of its own (a one-letter password would
// otherwise mask half of every reply).
constexpr size_t kMaskedInsideWords = 4;

// A text as the module hands it out: every copy of the password, in any
// case, and (for a text that may be cut) a start of it standing at the
// text's end, masked before the text is cut to the buffer; control
// characters as spaces. A copy, or a start, shorter than four characters is
// masked only where it starts a word and (a copy) ends one.
std::string Shown(std::string_view text, Cut cut) {
  std::string out(text);
  const std::string_view password(S().password, strnlen(S().password, sizeof S().password));
  const size_t length = password.size();
  if (length > 0) {
    constexpr std::string_view kMask = "***";
    // A copy starts a word when what precedes it is not a letter or digit
    // (or when the password itself does not start with one), and likewise
    // ends one.
    auto startsWord = [&](size_t at) { return at == 0 || !InWord(out, at - 1) || !InWord(password, 0); };
    auto endsWord = [&](size_t end) { return !InWord(out, end) || !InWord(password, length - 1); };
    for (size_t at = 0; at + length <= out.size();) {
      if (SameAt(out, at, password) &&
          (length >= kMaskedInsideWords || (startsWord(at) && endsWord(at + length)))) {
        out.replace(at, length, kMask);
        at += kMask.size();
      } else {
        ++at;
      }
    }
    for (size_t part = cut == Cut::kWhole ? 0 : std::min(length - 1, out.size()); part > 0; --part) {
      const size_t at = out.size() - part;
      if (SameAt(out, at, password.substr(0, part)) && (part >= kMaskedInsideWords || startsWord(at))) {
        out.replace(at, part, kMask);
        break;
      }
    }
  }
  out.resize(std::min(out.size(), static_cast<size_t>(kTextSize - 1)));
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  return out;
}

// Control characters in a name would end the FTP command and start another.
bool HasControl(const char* text) {
  for (const char* c = text; *c; ++c)
    if (static_cast<unsigned char>(*c) < 0x20 || *c == 0x7F) return true;
  return false;
}

void RecordErrorText(std::string_view text) {
  State& s = S();
  if (!s.errorFlag) s.text = Shown(text, Cut::kWhole);
  s.errorFlag = true;
  s.entryKind = -1;
}

std::string SizeLimitText() {
  return "Stopped: the file is larger than " + std::to_string(S().limits.maxDownloadBytes) + " bytes";
}

// Why the module stopped the request; else the server's reply when it
// refused (4xx, 5xx); else the transfer's own text. A size that the server
// told before sending, over the limit, is refused in the module's own words.
void RecordError(CURLcode code) {
  if (!S().stopText.empty()) return RecordErrorText(S().stopText);
  if (code == CURLE_FILESIZE_EXCEEDED) return RecordErrorText(SizeLimitText());
  const std::string& reply = S().reply;
  if (reply.size() >= 4 && (reply[0] == '4' || reply[0] == '5')) RecordErrorText(reply);
  else RecordErrorText(curl_easy_strerror(code));
}

size_t OnHeader(char* data, size_t size, size_t count, void*) {
  size_t length = size * count;
  std::string_view line(data, length);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  // Only a reply's final line ("123 text"), not the lines of a multi-line reply.
  if (line.size() >= 4 && line[3] == ' ' && std::isdigit(static_cast<unsigned char>(line[0])) &&
      std::isdigit(static_cast<unsigned char>(line[1])) && std::isdigit(static_cast<unsigned char>(line[2]))) {
    // A server that repeats the password back does not get it into our texts.
    S().reply = Shown(line, Cut::kMayEndInside);
  }
  return length;
}

std::string Escape(const std::string& part) {
  char* escaped = curl_easy_escape(S().easy, part.c_str(), static_cast<int>(part.size()));
  std::string result = escaped ? escaped : "";
  curl_free(escaped);
  return result;
}

// Splits "a/b\\c" into its parts; "." parts go, ".." stays for the server.
std::vector<std::string> Parts(std::string_view path) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : path) {
    if (c == '/' || c == '\\') {
      if (!part.empty() && part != ".") parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty() && part != ".") parts.push_back(part);
  return parts;
}

// ftp://host:port/<folder>/[<name>]; a folder from the root starts with "%2F".
std::string Url(const std::vector<std::string>& folder, bool absolute, const std::string& name) {
  std::string url = "ftp://" + S().host + "/";
  if (absolute) url += "%2F";
  for (size_t i = 0; i < folder.size(); ++i) {
    url += Escape(folder[i]) + "/";
  }
  if (absolute && folder.empty()) url += "/";
  url += name;
  return url;
}

// A remote file name in the current folder: its folder parts join the path.
bool FileUrl(const char* remote, std::string& url) {
  std::vector<std::string> parts = Parts(remote);
  if (parts.empty()) return false;
  std::string name = Escape(parts.back());
  parts.pop_back();
  std::vector<std::string> folder = S().folder;
  bool absolute = S().absolute;
  if (remote[0] == '/') {
    folder.clear();
    absolute = true;
  }
  folder.insert(folder.end(), parts.begin(), parts.end());
  url = Url(folder, absolute, name);
  return true;
}

// Every request starts from the same settings; the credentials go in their own
// options, never into the URL.
void Prepare(const std::string& url) {
  State& s = S();
  curl_easy_reset(s.easy);
  curl_easy_setopt(s.easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(s.easy, CURLOPT_PROTOCOLS_STR, "ftp");
  curl_easy_setopt(s.easy, CURLOPT_USERNAME, s.user.c_str());
  curl_easy_setopt(s.easy, CURLOPT_PASSWORD, s.password);
  curl_easy_setopt(s.easy, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
  curl_easy_setopt(s.easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(s.easy, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
  curl_easy_setopt(s.easy, CURLOPT_SERVER_RESPONSE_TIMEOUT, kStallSeconds);
  curl_easy_setopt(s.easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(s.easy, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
  curl_easy_setopt(s.easy, CURLOPT_HEADERFUNCTION, &OnHeader);
  s.reply.clear();
  s.stopText.clear();
}

// The bytes the request has moved so far, either way.
uint64_t Moved() {
  curl_off_t down = 0, up = 0;
  curl_easy_getinfo(S().easy, CURLINFO_SIZE_DOWNLOAD_T, &down);
  curl_easy_getinfo(S().easy, CURLINFO_SIZE_UPLOAD_T, &up);
  return static_cast<uint64_t>(std::max<curl_off_t>(down, 0) + std::max<curl_off_t>(up, 0));
}

Watch StartWatch() {
  const uint32_t now = platform::Milliseconds();
  return {now, now, 0};
}

// True (and why in the stop text) when the running request has passed its
// total time or has moved too few bytes over the last span. `paused` says
// that the transfer waits for the caller, not for the server: its span starts
// again.
bool PastLimits(Watch& watch, bool paused = false) {
  State& s = S();
  const Limits& limits = s.limits;
  const uint32_t now = platform::Milliseconds();
  if (limits.timeLimitMs > 0 && now - watch.start > limits.timeLimitMs) {
    s.stopText = "Stopped: the transfer took longer than " + std::to_string(limits.timeLimitMs / 1000) + " s";
    return true;
  }
  if (paused) {
    watch.spanStart = now;
    watch.spanBytes = Moved();
    return false;
  }
  if (limits.lowSpeedBytes > 0 && now - watch.spanStart >= limits.lowSpeedMs) {
    const uint64_t moved = Moved();
    if (moved - watch.spanBytes < static_cast<uint64_t>(limits.lowSpeedBytes) * (now - watch.spanStart) / 1000) {
      s.stopText = "Stopped: the transfer moved fewer than " + std::to_string(limits.lowSpeedBytes) +
                   " bytes a second for " + std::to_string(limits.lowSpeedMs / 1000) + " s";
      return true;
    }
    watch.spanStart = now;
    watch.spanBytes = moved;
  }
  return false;
}

// Runs the prepared request to its end: the server's time-outs and the
// request's limits bound it.
CURLcode Perform() {
  State& s = S();
  curl_multi_add_handle(s.multi, s.easy);
  Watch watch = StartWatch();
  int running = 1;
  while (running) {
    if (curl_multi_perform(s.multi, &running) != CURLM_OK || !running) break;
    if (PastLimits(watch)) break;
    curl_multi_poll(s.multi, nullptr, 0, 100, nullptr);
  }
  CURLcode result = s.stopText.empty() ? CURLE_RECV_ERROR : CURLE_OPERATION_TIMEDOUT;
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(s.multi, &left))
    if (message->msg == CURLMSG_DONE && message->easy_handle == s.easy) result = message->data.result;
  // Removing an unfinished request ends its transfer.
  curl_multi_remove_handle(s.multi, s.easy);
  return s.stopText.empty() ? result : CURLE_OPERATION_TIMEDOUT;
}

void CloseHandles() {
  State& s = S();
  if (s.download) {
    curl_multi_remove_handle(s.multi, s.easy);
    s.download.reset();  // an uncommitted local copy is removed
    s.progress = -1;
  }
  if (s.easy) curl_easy_cleanup(s.easy);
  if (s.multi) curl_multi_cleanup(s.multi);
  s.easy = nullptr;
  s.multi = nullptr;
  s.connected = false;
}

// The common checks of a command that talks to the server.
bool Ready(const char* name) {
  State& s = S();
  if (!s.connected) {
    RecordErrorText("Not connected");
    return false;
  }
  if (s.download) {
    RecordErrorText("A download is running");
    return false;
  }
  if (name && (!*name || HasControl(name))) {
    RecordErrorText("Refused name");
    return false;
  }
  return true;
}

char* NewString(char* previous, const std::string& text) {
  core::CoreData* core = S().core;
  auto alloc = core && core->AllocString ? core->AllocString : &core::AllocString;
  if (previous) alloc(&previous, 0);
  char* result = nullptr;
  alloc(&result, static_cast<int32_t>(text.size() + 1));
  if (result) std::memcpy(result, text.c_str(), text.size() + 1);
  return result;
}

// The local file's game path, after the core's path hook; empty when refused.
std::string LocalPath(const char* local, bool hook) {
  if (!local || !*local) return {};
  std::string path = local;
  core::CoreData* core = S().core;
  if (hook && core && core->ResolveMediaPath && path.size() < static_cast<size_t>(core::kMaxPath)) {
    char buffer[core::kMaxPath] = {};
    std::memcpy(buffer, path.c_str(), path.size());
    core->ResolveMediaPath(buffer);
    path = buffer;
  }
  if (!platform::fs::IsSafeRelativePath(path) || HasControl(path.c_str())) return {};
  return path;
}

// True (and the reason noted) when a download would pass the size limit.
bool OverSizeLimit(uint64_t received) {
  const uint64_t limit = S().limits.maxDownloadBytes;
  if (limit == 0 || received <= limit) return false;
  S().stopText = SizeLimitText();
  return true;
}

struct BlockingDownload {
  platform::fs::ReplaceFile local;
  uint64_t received = 0;
};

size_t OnFileWrite(char* data, size_t size, size_t count, void* out) {
  auto* download = static_cast<BlockingDownload*>(out);
  size_t length = size * count;
  download->received += length;
  if (OverSizeLimit(download->received)) return 0;
  return download->local.Write(data, length) ? length : 0;
}

size_t OnStepWrite(char* data, size_t size, size_t count, void*) {
  Download* d = S().download.get();
  size_t length = size * count;
  if (!d) return 0;
  // A paused chunk comes again when the transfer goes on: it counts then.
  if (d->pending.size() >= kPendingLimit) {
    d->paused = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  d->received += length;
  if (OverSizeLimit(d->received)) return 0;
  d->pending.append(data, length);
  return length;
}

size_t OnListWrite(char* data, size_t size, size_t count, void* out) {
  size_t length = size * count;
  auto* text = static_cast<std::string*>(out);
  if (text->size() + length > kMaxListingBytes) return 0;
  text->append(data, length);
  return length;
}

// Sets up the request for the current folder's listing in the given form,
// its text going to `text`.
void PrepareListing(ListingFormat format, std::string& text) {
  State& s = S();
  Prepare(Url(s.folder, s.absolute, ""));
  if (format == ListingFormat::kMlsd) curl_easy_setopt(s.easy, CURLOPT_CUSTOMREQUEST, "MLSD");
  curl_easy_setopt(s.easy, CURLOPT_WRITEFUNCTION, &OnListWrite);
  curl_easy_setopt(s.easy, CURLOPT_WRITEDATA, &text);
}

// A listing cut at its limit keeps the entries read.
bool ListingRead(CURLcode result) { return result == CURLE_OK || result == CURLE_WRITE_ERROR; }

// The current folder's entries: MLSD, or LIST when the server refuses it.
bool FetchListing(std::vector<ListingEntry>& entries, bool* cut = nullptr) {
  std::string text;
  ListingFormat format = ListingFormat::kMlsd;
  PrepareListing(format, text);
  CURLcode result = Perform();
  if (!ListingRead(result)) {
    text.clear();
    format = ListingFormat::kList;
    PrepareListing(format, text);
    result = Perform();
  }
  if (!ListingRead(result)) {
    RecordError(result);
    return false;
  }
  entries = ParseListing(text, format, result == CURLE_WRITE_ERROR, cut);
  return true;
}

void FillEntry(const ListingEntry& entry) {
  State& s = S();
  s.entryName = entry.name;
  s.entryKind = entry.kind;
  s.entrySize = entry.size;
}

void CloseListing() {
  State& s = S();
  s.listing.clear();
  s.listingNext = 0;
  s.listing_open = false;
  s.listingCut = false;
  s.entryKind = -1;
}

void EndDownload() {
  State& s = S();
  curl_multi_remove_handle(s.multi, s.easy);
  s.download.reset();
  s.progress = -1;
}

void StartStepRequest(Download& d) {
  State& s = S();
  d.watch = StartWatch();
  curl_multi_add_handle(s.multi, s.easy);
}

void StartFileStep(Download& d) {
  State& s = S();
  d.phase = StepPhase::kFile;
  Prepare(d.url);
  curl_easy_setopt(s.easy, CURLOPT_WRITEFUNCTION, &OnStepWrite);
  if (s.limits.maxDownloadBytes > 0)
    curl_easy_setopt(s.easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(s.limits.maxDownloadBytes));
  StartStepRequest(d);
}

void StartListingStep(Download& d, ListingFormat format) {
  d.phase = StepPhase::kListing;
  d.listingFormat = format;
  d.listingText.clear();
  PrepareListing(format, d.listingText);
  StartStepRequest(d);
}

// The listing has ended: LIST follows a refused MLSD; a listing read gives
// the size the progress counts against, and a name matched only without
// regard to case is fetched under the server's spelling. Then the file.
void ListingStepDone(Download& d, CURLcode result) {
  State& s = S();
  curl_multi_remove_handle(s.multi, s.easy);
  if (!ListingRead(result) && d.listingFormat == ListingFormat::kMlsd) return StartListingStep(d, ListingFormat::kList);
  if (!ListingRead(result)) {
    RecordError(result);
  } else {
    const std::vector<ListingEntry> entries =
        ParseListing(d.listingText, d.listingFormat, result == CURLE_WRITE_ERROR);
    const ListingEntry* found = nullptr;
    for (const auto& entry : entries) {
      if (entry.name == d.remote) found = &entry;
      else if (!found && strcasecmp(entry.name.c_str(), d.remote.c_str()) == 0) found = &entry;
    }
    if (found) {
      d.total = found->size;
      if (!HasControl(found->name.c_str())) FileUrl(found->name.c_str(), d.url);
    }
  }
  std::string().swap(d.listingText);
  StartFileStep(d);
}

// Drives the stepped transfer until `want` bytes wait or a short poll
// passed (0: one turn, without waiting). A transfer past the request's
// limits is done, with the reason in the stop text.
void Pump(size_t want) {
  State& s = S();
  Download& d = *s.download;
  for (int poll = 0; poll <= kShortPolls; ++poll) {
    int running = 0;
    curl_multi_perform(s.multi, &running);
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(s.multi, &left)) {
      if (message->msg != CURLMSG_DONE || message->easy_handle != s.easy) continue;
      if (d.phase == StepPhase::kListing) {
        ListingStepDone(d, message->data.result);
        break;  // the handle now runs the next request
      }
      d.done = true;
      d.result = message->data.result;
    }
    if (!d.done && PastLimits(d.watch, d.paused)) {
      d.done = true;
      d.result = CURLE_OPERATION_TIMEDOUT;
    }
    if (d.done || d.pending.size() >= want) return;
    if (poll < kShortPolls) curl_multi_poll(s.multi, nullptr, 0, kPollMs, nullptr);
  }
}

// A download whose bytes written have not changed for longer than the stall
// time is aborted.
void CheckStall(Download& d) {
  const uint32_t now = platform::Milliseconds();
  if (d.written == d.lastWritten) {
    if (now - d.lastChange > kStallMs) {
      RecordErrorText("Download stalled");
      core::DropRunTimeError(8305);
      EndDownload();
    }
  } else {
    d.lastWritten = d.written;
    d.lastChange = now;
  }
}

}  // namespace

Limits LoadLimits() {
  Limits limits;
  using platform::EnvironmentNumber;
  limits.maxDownloadBytes = EnvironmentNumber("VALTORIA_FTP_MAX_BYTES", limits.maxDownloadBytes);
  limits.timeLimitMs = static_cast<uint32_t>(EnvironmentNumber("VALTORIA_FTP_TIME_LIMIT_MS", limits.timeLimitMs));
  limits.lowSpeedBytes = static_cast<uint32_t>(EnvironmentNumber("VALTORIA_FTP_LOW_SPEED", limits.lowSpeedBytes));
  limits.lowSpeedMs = static_cast<uint32_t>(EnvironmentNumber("VALTORIA_FTP_LOW_SPEED_MS", limits.lowSpeedMs));
  return limits;
}

int32_t Constructor() { return 1; }
void Destructor() { DisconnectFtp(0); }
void SetErrorHandler(core::ErrorHandlerState* state) { S().error = state; }
void PassCoreData(core::CoreData* core) { S().core = core; }

int32_t ConnectFtp(const char* host, const char* user, const char* password, int32_t, bool withWindowFlag) {
  State& s = S();
  auto fail = [&]() {
    if (!withWindowFlag) core::DropRunTimeError(8301);
    return 0;
  };
  // A running connection is left as it is: its login stays the one in use.
  if (s.connected) return 0;
  if (!host || !user || !password) return fail();
  std::string name = host;
  if (name.empty() || HasControl(host) || HasControl(user) || name.find_first_of("/@?#\\ ") != std::string::npos ||
      strlen(user) >= static_cast<size_t>(kTextSize) || strlen(password) >= static_cast<size_t>(kTextSize)) {
    RecordErrorText("Refused host or user");
    return fail();
  }
  size_t colon = name.rfind(':');
  long port = kDefaultPort;
  if (colon != std::string::npos) {
    std::string digits = name.substr(colon + 1);
    char* end = nullptr;
    port = std::strtol(digits.c_str(), &end, 10);
    if (digits.empty() || *end || port < 1 || port > 65535) {
      RecordErrorText("Refused host or user");
      return fail();
    }
    name.resize(colon);
  }
  s.host = name + ":" + std::to_string(port);
  s.user = user;
  s.limits = LoadLimits();
  Wipe(s.password, sizeof s.password);
  std::memcpy(s.password, password, strlen(password));
  s.absolute = false;
  s.folder.clear();
  s.multi = curl_multi_init();
  s.easy = curl_easy_init();
  if (!s.multi || !s.easy) {
    CloseHandles();
    Wipe(s.password, sizeof s.password);
    RecordErrorText("Out of memory");
    return fail();
  }
  // Logging in is a request that transfers nothing.
  Prepare(Url({}, false, ""));
  curl_easy_setopt(s.easy, CURLOPT_NOBODY, 1L);
  CURLcode result = Perform();
  if (result != CURLE_OK) {
    RecordError(result);
    CloseHandles();
    Wipe(s.password, sizeof s.password);
    return fail();
  }
  s.connected = true;
  return 1;
}

void DisconnectFtp(int32_t) {
  State& s = S();
  CloseHandles();
  Wipe(s.password, sizeof s.password);
  s.host.clear();
  s.user.clear();
  s.absolute = false;
  s.folder.clear();
  CloseListing();
  s.entryName.clear();
  s.entrySize = 0;
  s.progress = -1;
  s.errorFlag = false;
  s.text.clear();
  s.reply.clear();
}

int32_t FtpConnected() { return S().connected ? 1 : 0; }

int32_t ChangeFtpFolder(const char* folder) {
  State& s = S();
  if (!Ready(folder)) {
    core::DropRunTimeError(8302);
    return 0;
  }
  std::vector<std::string> target = s.folder;
  bool absolute = s.absolute;
  if (folder[0] == '/') {
    target.clear();
    absolute = true;
  }
  for (auto& part : Parts(folder)) target.push_back(part);
  Prepare(Url(target, absolute, ""));
  curl_easy_setopt(s.easy, CURLOPT_NOBODY, 1L);
  CURLcode result = Perform();
  if (result == CURLE_OK) {
    s.folder = std::move(target);
    s.absolute = absolute;
    return 1;
  }
  RecordError(result);
  core::DropRunTimeError(8302);
  // The folder stays as it was; when even that cannot be reached the connection is gone.
  Prepare(Url(s.folder, s.absolute, ""));
  curl_easy_setopt(s.easy, CURLOPT_NOBODY, 1L);
  if (Perform() != CURLE_OK) {
    CloseHandles();
    Wipe(s.password, sizeof s.password);
  }
  return 0;
}

int32_t UploadFtpFile(const char* localFile) {
  State& s = S();
  auto fail = [](CURLcode code, const char* text) {
    if (text) RecordErrorText(text);
    else RecordError(code);
    core::DropRunTimeError(8303);
    return 0;
  };
  if (!Ready(nullptr)) return fail(CURLE_OK, nullptr);
  std::string path = LocalPath(localFile, true);
  if (path.empty()) return fail(CURLE_OK, "Refused local file");
  auto host = platform::fs::ResolveForRead(path);
  std::vector<std::string> parts = Parts(path);
  if (!host || parts.empty() || HasControl(parts.back().c_str())) return fail(CURLE_OK, "Local file not found");
  FILE* in = std::fopen(host->c_str(), "rb");
  if (!in) return fail(CURLE_OK, "Local file not found");
  std::fseek(in, 0, SEEK_END);
  long size = std::ftell(in);
  std::fseek(in, 0, SEEK_SET);
  Prepare(Url(s.folder, s.absolute, Escape(parts.back())));
  curl_easy_setopt(s.easy, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(s.easy, CURLOPT_READDATA, in);
  curl_easy_setopt(s.easy, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size));
  CURLcode result = Perform();
  std::fclose(in);
  if (result != CURLE_OK) return fail(result, nullptr);
  return 1;
}

int32_t DownloadFtpFile(const char* remoteFile, const char* localFile) {
  State& s = S();
  auto fail = [](CURLcode code, const char* text) {
    if (text) RecordErrorText(text);
    else RecordError(code);
    core::DropRunTimeError(8305);
    return 0;
  };
  if (!Ready(remoteFile)) return fail(CURLE_OK, nullptr);
  std::string path = LocalPath(localFile, false);
  std::string url;
  if (path.empty() || !FileUrl(remoteFile, url)) return fail(CURLE_OK, "Refused file name");
  BlockingDownload download;
  if (!download.local.Open(path)) return fail(CURLE_OK, "Cannot write the local file");
  Prepare(url);
  curl_easy_setopt(s.easy, CURLOPT_WRITEFUNCTION, &OnFileWrite);
  curl_easy_setopt(s.easy, CURLOPT_WRITEDATA, &download);
  if (s.limits.maxDownloadBytes > 0)
    curl_easy_setopt(s.easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(s.limits.maxDownloadBytes));
  CURLcode result = Perform();
  if (result != CURLE_OK) return fail(result, nullptr);  // the earlier file stays whole
  if (!download.local.Commit()) return fail(CURLE_OK, "Cannot write the local file");
  return 1;
}

int32_t DeleteFtpFile(const char* remoteFile) {
  State& s = S();
  if (!Ready(remoteFile)) {
    core::DropRunTimeError(8304);
    return 0;
  }
  std::vector<std::string> parts = Parts(remoteFile);
  if (parts.empty()) {
    RecordErrorText("Refused file name");
    core::DropRunTimeError(8304);
    return 0;
  }
  std::string name = parts.back();
  parts.pop_back();
  std::vector<std::string> folder = remoteFile[0] == '/' ? std::vector<std::string>{} : s.folder;
  folder.insert(folder.end(), parts.begin(), parts.end());
  Prepare(Url(folder, s.absolute || remoteFile[0] == '/', ""));
  std::string command = "DELE " + name;
  curl_slist* commands = curl_slist_append(nullptr, command.c_str());
  curl_easy_setopt(s.easy, CURLOPT_NOBODY, 1L);
  curl_easy_setopt(s.easy, CURLOPT_POSTQUOTE, commands);
  CURLcode result = Perform();
  curl_slist_free_all(commands);
  if (result != CURLE_OK) {
    RecordError(result);
    core::DropRunTimeError(8304);
    return 0;
  }
  return 1;
}

int32_t DownloadFtpFileInSteps(const char* remoteFile, const char* localFile, int32_t chunk) {
  State& s = S();
  if (chunk == 0) return DownloadFtpFile(remoteFile, localFile);
  auto fail = [](CURLcode code, const char* text) {
    if (text) RecordErrorText(text);
    else RecordError(code);
    core::DropRunTimeError(8305);
    return 0;
  };
  if (!Ready(remoteFile)) return fail(CURLE_OK, nullptr);
  std::string path = LocalPath(localFile, false);
  std::string url;
  if (path.empty() || !FileUrl(remoteFile, url)) return fail(CURLE_OK, "Refused file name");
  CloseListing();
  auto download = std::make_unique<Download>();
  if (!download->local.Open(path)) return fail(CURLE_OK, "Cannot write the local file");
  download->total = chunk;
  download->remote = remoteFile;
  download->url = url;
  download->lastChange = platform::Milliseconds();
  s.download = std::move(download);
  // A name without a folder is looked up in the listing first.
  if (std::string_view(remoteFile).find_first_of("/\\") == std::string_view::npos)
    StartListingStep(*s.download, ListingFormat::kMlsd);
  else
    StartFileStep(*s.download);
  // One turn of the transfer, without waiting: the server answers between
  // the caller's steps, and a refusal ends the download in a later step.
  Pump(0);
  if (s.download->done && s.download->result != CURLE_OK) {
    CURLcode result = s.download->result;
    EndDownload();
    return fail(result, nullptr);
  }
  s.progress = 0;
  return 1;
}

void ContinueFtpDownload(int32_t bytes) {
  State& s = S();
  if (!s.download) return;
  Download& d = *s.download;
  if (bytes == 0) bytes = kDefaultStepBytes;
  // Fewer than 1,024 bytes still read one block.
  size_t blocks = std::max<int32_t>(1, bytes / kBlockSize);
  size_t want = blocks * kBlockSize;
  Pump(want);
  if (!s.stopText.empty()) {
    // Past a limit of the request: what came is not the whole file.
    RecordError(d.result);
    core::DropRunTimeError(8305);
    EndDownload();
    return;
  }
  if (d.phase == StepPhase::kListing) return CheckStall(d);
  size_t got = std::min(want, d.pending.size());
  if (got > 0) {
    if (!d.local.Write(d.pending.data(), got)) {
      RecordErrorText("Cannot write the local file");
      core::DropRunTimeError(8305);
      EndDownload();
      return;
    }
    d.pending.erase(0, got);
    d.written += got;
    d.read += got;
    if (d.paused && d.pending.size() < kPendingLimit) {
      d.paused = false;
      curl_easy_pause(s.easy, CURLPAUSE_CONT);
    }
  }
  if (d.total <= 0) {
    s.progress = 1;
  } else {
    uint64_t percent = d.read * 100 / static_cast<uint64_t>(d.total);
    s.progress = static_cast<int32_t>(std::min<uint64_t>(percent, 100));
  }
  if (got == 0 && d.done) {
    // The end: a complete file replaces the earlier one; a failed one leaves it.
    if (d.result != CURLE_OK) {
      RecordError(d.result);
      core::DropRunTimeError(8305);
    } else if (!d.local.Commit()) {
      RecordErrorText("Cannot write the local file");
      core::DropRunTimeError(8305);
    }
    EndDownload();
    return;
  }
  CheckStall(d);
}

void AbortFtpDownload() {
  if (S().download) EndDownload();
}

int32_t FtpDownloadProgress() { return S().progress; }

int32_t ListFtpFirst() {
  State& s = S();
  CloseListing();
  if (!Ready(nullptr)) return 0;
  std::vector<ListingEntry> entries;
  bool cut = false;
  if (!FetchListing(entries, &cut)) return 0;
  if (entries.empty()) {
    RecordErrorText(s.reply.empty() ? "No entry" : s.reply);
    return 0;
  }
  s.listing = std::move(entries);
  s.listing_open = true;
  s.listingCut = cut;
  s.listingNext = 1;
  FillEntry(s.listing[0]);
  return 1;
}

int32_t ListFtpNext() {
  State& s = S();
  if (!s.listing_open || s.listingNext >= s.listing.size()) {
    // The end of a listing that was cut is not the end of the folder.
    if (s.listing_open && s.listingCut)
      RecordErrorText("The listing was cut: the folder holds more than its " + std::to_string(s.listing.size()) +
                      " entries listed");
    CloseListing();
    return 0;
  }
  FillEntry(s.listing[s.listingNext++]);
  return 1;
}

int32_t FtpEntryKind() { return S().entryKind; }
int32_t FtpEntrySize() { return S().entrySize; }

char* FtpErrorText(char* previous) {
  State& s = S();
  if (!s.errorFlag) s.text = Shown(s.reply, Cut::kWhole);
  return NewString(previous, s.text);
}

char* FtpFolderText(char* previous) { return NewString(previous, S().text); }

char* FtpEntryName(char* previous) {
  State& s = S();
  s.text = Shown(s.entryName, s.entryName.size() >= kMaxEntryName ? Cut::kMayEndInside : Cut::kWhole);
  return NewString(previous, s.text);
}

int32_t FtpFailed() {
  State& s = S();
  int32_t failed = s.errorFlag ? 1 : 0;
  s.errorFlag = false;
  return failed;
}

}  // namespace engine::net::ftp
