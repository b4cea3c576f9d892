#pragma once
// The engine's FTP module: one connection to one FTP server at a time, kept
// open between commands (one libcurl handle per connection, passive mode,
// binary transfers, TLS where the server offers it). It changes the remote
// folder, uploads, downloads (at once, or step by step driven by the caller
// with a progress percentage), deletes and lists the remote folder.
//
// Failures leave the server's response text (or the transfer's own error
// text) and an error flag, read with FtpErrorText and FtpFailed; the first
// failure's text stays until the flag is read. Credentials never enter a URL,
// a log or a text the module returns (every occurrence of the password in any
// case, and a start of it where a text ends, shows as "***"; one shorter than
// four characters only where it stands as a word), and the password is wiped
// at disconnection. No request runs without end: every one stops after a
// total time and when it moves too few bytes for too long, and a download
// stops at a size limit, leaving an earlier local file whole.
// Linux has no dial-up service: the machine always counts as online, so
// nothing is dialled, hung up, minimised or restored.
#include <cstdint>

#include "engine/core/core_data.h"
#include "engine/core/error.h"

namespace engine::net::ftp {

constexpr int32_t kTextSize = 256;            // response texts and names, with the terminator
constexpr int32_t kDefaultPort = 21;
constexpr int32_t kBlockSize = 1024;          // a stepped download reads whole blocks
constexpr int32_t kDefaultStepBytes = 3072;   // ContinueFtpDownload(0)
constexpr uint32_t kStallMs = 10000;          // a stepped download without data this long is aborted
constexpr long kConnectTimeoutMs = 10000;
constexpr long kStallSeconds = 30;            // blocking commands: less than 1 byte/s this long fails

// ---- Settings (read at each ConnectFtp; VALTORIA_FTP_* override, 0 turns a limit off)
struct Limits {
  uint64_t maxDownloadBytes = 256ull << 20;  // a download past this is stopped (VALTORIA_FTP_MAX_BYTES)
  uint32_t timeLimitMs = 600000;             // a request running longer is stopped (VALTORIA_FTP_TIME_LIMIT_MS)
  uint32_t lowSpeedBytes = 1024;             // bytes a second that a request moves at least, on average
  uint32_t lowSpeedMs = 30000;               // over each span this long (VALTORIA_FTP_LOW_SPEED, _LOW_SPEED_MS)
};
Limits LoadLimits();

// ---- Module entries
int32_t Constructor();
void Destructor();  // disconnects (the password is wiped)
void SetErrorHandler(core::ErrorHandlerState* state);
void PassCoreData(core::CoreData* core);

// ---- Connection
// host is "name" or "name:port". 1 when connected; 0 when a connection is
// already open (nothing changes) or the login fails (the three-argument form
// passes 8301 to the silent sink).
int32_t ConnectFtp(const char* host, const char* user, const char* password, int32_t windowFlag, bool withWindowFlag);
// Aborts a running download, closes the connection, clears the state.
void DisconnectFtp(int32_t hangUp);
int32_t FtpConnected();

// ---- Folders and files (each 1/0; names holding control characters are refused)
int32_t ChangeFtpFolder(const char* folder);  // relative to the current folder, "/..." from the root
int32_t UploadFtpFile(const char* localFile);  // under its own name into the current folder
int32_t DownloadFtpFile(const char* remoteFile, const char* localFile);
int32_t DeleteFtpFile(const char* remoteFile);

// ---- Stepped downloads
// chunk 0 downloads at once; otherwise the listing gives the expected size
// (chunk when the file is not listed) and the download waits for
// ContinueFtpDownload. The call itself does not wait for the server: the
// listing and the file are asked for while the caller steps, and a refusal
// of the server ends the download in a step (progress -1, the error flag).
// The local file replaces an earlier one only when complete.
int32_t DownloadFtpFileInSteps(const char* remoteFile, const char* localFile, int32_t chunk);
// Reads up to bytes / 1,024 whole blocks (at least one; 0 asks for 3,072
// bytes), waiting a short poll at most. A call that reads nothing after the
// end completes the file (progress -1).
void ContinueFtpDownload(int32_t bytes);
void AbortFtpDownload();  // the unfinished copy goes; an earlier file stays whole
int32_t FtpDownloadProgress();  // -1 when none runs, else 0..100

// ---- Listing the current folder
int32_t ListFtpFirst();
int32_t ListFtpNext();
int32_t FtpEntryKind();  // 0 file, 1 folder, -1 none, at the end or invalid
int32_t FtpEntrySize();  // the low 32 bits, 0 for 4 GB and more

// ---- Texts: each returns a new string through the core's string service,
// freeing `previous` (the caller's last result) first.
char* FtpErrorText(char* previous);
char* FtpFolderText(char* previous);  // the text buffer as the last text query left it
char* FtpEntryName(char* previous);
int32_t FtpFailed();  // cleared by reading

}  // namespace engine::net::ftp
