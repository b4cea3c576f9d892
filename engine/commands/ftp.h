#pragma once
#include <cstdint>

// FTP commands: one connection at a time. Text results stay valid until the
// same command runs again; the game never frees them. Failures leave a text
// (FtpErrorText) and the error flag (FtpFailed, cleared by reading).

// ---- Connection
int32_t ConnectFtp(const char* host, const char* user, const char* password);  // "host" or "host:port"
int32_t ConnectFtp(const char* host, const char* user, const char* password, int32_t windowFlag);
void DisconnectFtp();
void DisconnectFtp(int32_t hangUp);  // there is no dial-up to hang up here
int32_t FtpConnected();

// ---- Folders and files
int32_t ChangeFtpFolder(const char* folder);
int32_t UploadFtpFile(const char* localFile);
int32_t DownloadFtpFile(const char* remoteFile, const char* localFile);
int32_t DeleteFtpFile(const char* remoteFile);

// ---- Stepped downloads
int32_t DownloadFtpFileInSteps(const char* remoteFile, const char* localFile, int32_t chunk);
void ContinueFtpDownload(int32_t bytes = 0);  // 0: 3,072 bytes
void AbortFtpDownload();
int32_t FtpDownloadProgress();  // -1 when none runs, else 0..100

// ---- Listing the current folder
int32_t ListFtpFirst();
int32_t ListFtpNext();
const char* FtpEntryName();
int32_t FtpEntryKind();  // 0 file, 1 folder, -1 none or invalid
int32_t FtpEntrySize();

// ---- Texts and state
const char* FtpErrorText();
const char* FtpFolderText();  // the text the last text command returned
int32_t FtpFailed();
