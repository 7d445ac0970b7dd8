// Test cases, fixtures and helpers of the storage permission module.
#pragma once

// Declares the storage permission test bodies, their startup and cleanup, and the helpers they
// rest on. The bodies return 0 for pass and 1 for fail, whereas the creation functions return true
// for pass, so the two conventions must not be mixed.
void CTs_filesystem_permission_startup();
void CTs_filesystem_permission_cleanup();

// Create an entry in a storage directory and remove it again; true for pass.
bool FilePermissionCreateFile(int storage_id, int directory_type);
// Also true when the storage is not supported or the reported directory does not exist.
bool FilePermissionCreateDirectory(int storage_id, int directory_type);
bool IsPathValid(const char* path);
void StorageErrorInfo(const char* api_name, int error);

// The bodies take no arguments; names with "External" use storage id 1, the others storage id 0.
int CTc_CreateFileToImages_p();
int CTc_CreateFileToSounds_p();
int CTc_CreateFileToVideos_p();
int CTc_CreateFileToCamera_p();
int CTc_CreateFileToDownloads_p();
int CTc_CreateFileToMusic_p();
int CTc_CreateFileToDocuments_p();
int CTc_CreateFileToOthers_p();
int CTc_CreateFileToExternalImages_p();
int CTc_CreateFileToExternalSounds_p();
int CTc_CreateFileToExternalVideos_p();
int CTc_CreateFileToExternalCamera_p();
int CTc_CreateFileToExternalDownloads_p();
int CTc_CreateFileToExternalMusic_p();
int CTc_CreateFileToExternalDocuments_p();
int CTc_CreateFileToExternalOthers_p();
int CTc_CreateFolderToImages_p();
int CTc_CreateFolderToSounds_p();
int CTc_CreateFolderToVideos_p();
int CTc_CreateFolderToCamera_p();
int CTc_CreateFolderToDownloads_p();
int CTc_CreateFolderToMusic_p();
int CTc_CreateFolderToDocuments_p();
int CTc_CreateFolderToOthers_p();
int CTc_CreateFolderToExternalImages_p();
int CTc_CreateFolderToExternalSounds_p();
int CTc_CreateFolderToExternalVideos_p();
int CTc_CreateFolderToExternalCamera_p();
int CTc_CreateFolderToExternalDownloads_p();
int CTc_CreateFolderToExternalMusic_p();
int CTc_CreateFolderToExternalDocuments_p();
int CTc_CreateFolderToExternalOthers_p();
