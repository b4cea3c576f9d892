/*
 * Exposes the engine::net::ftp functions as global commands, so game code needs neither the
 * namespace nor the library header. Arguments and results pass straight through, and checks and
 * failure reporting are left to the library. The state kept here is one static pointer in each of
 * the three text commands, which hands the library the text it returned last time.
 */
#include "engine/commands/ftp.h"

#include "engine/net/ftp.h"

namespace ftp = engine::net::ftp;

int32_t ConnectFtp(const char* host, const char* user, const char* password) {
  // The last argument tells the library whether the caller gave a window flag. An explicit flag of
  // 0 arrives as (0, true) and this overload as (0, false), so the two calls stay distinguishable.
  return ftp::ConnectFtp(host, user, password, 0, false);
}
int32_t ConnectFtp(const char* host, const char* user, const char* password, int32_t windowFlag) {
  return ftp::ConnectFtp(host, user, password, windowFlag, true);
}
void DisconnectFtp() { ftp::DisconnectFtp(0); }
void DisconnectFtp(int32_t hangUp) { ftp::DisconnectFtp(hangUp); }
int32_t FtpConnected() { return ftp::FtpConnected(); }

int32_t ChangeFtpFolder(const char* folder) { return ftp::ChangeFtpFolder(folder); }
int32_t UploadFtpFile(const char* localFile) { return ftp::UploadFtpFile(localFile); }
int32_t DownloadFtpFile(const char* remoteFile, const char* localFile) {
  return ftp::DownloadFtpFile(remoteFile, localFile);
}
int32_t DeleteFtpFile(const char* remoteFile) { return ftp::DeleteFtpFile(remoteFile); }

int32_t DownloadFtpFileInSteps(const char* remoteFile, const char* localFile, int32_t chunk) {
  return ftp::DownloadFtpFileInSteps(remoteFile, localFile, chunk);
}
void ContinueFtpDownload(int32_t bytes) { ftp::ContinueFtpDownload(bytes); }
void AbortFtpDownload() { ftp::AbortFtpDownload(); }
int32_t FtpDownloadProgress() { return ftp::FtpDownloadProgress(); }

int32_t ListFtpFirst() { return ftp::ListFtpFirst(); }
int32_t ListFtpNext() { return ftp::ListFtpNext(); }
const char* FtpEntryName() {
  // Starts null and afterwards holds the text of the previous call, which goes back to the library
  // as the argument. A pointer from an earlier call must therefore not be used once this command
  // has run again.
  static char* result = nullptr;
  result = ftp::FtpEntryName(result);
  return result;
}
int32_t FtpEntryKind() { return ftp::FtpEntryKind(); }
int32_t FtpEntrySize() { return ftp::FtpEntrySize(); }

const char* FtpErrorText() {
  // A separate pointer from the one in FtpEntryName, so asking for the error does not hand back
  // the entry name.
  static char* result = nullptr;
  result = ftp::FtpErrorText(result);
  return result;
}
const char* FtpFolderText() {
  static char* result = nullptr;
  result = ftp::FtpFolderText(result);
  return result;
}
int32_t FtpFailed() { return ftp::FtpFailed(); }
