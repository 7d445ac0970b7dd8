/* Storage: the paths of the standard directories of the device's storages. */
#ifndef VEYRA_STORAGE_H
#define VEYRA_STORAGE_H

#ifdef __cplusplus
extern "C" {
#endif

enum {
    STORAGE_ERROR_NONE = 0,
    STORAGE_ERROR_INVALID_PARAMETER = -22,
    STORAGE_ERROR_OUT_OF_MEMORY = -12,
    STORAGE_ERROR_NOT_SUPPORTED = -6,
    STORAGE_ERROR_OPERATION_FAILED = -131054
};

/* Storage ids. */
enum {
    STORAGE_ID_INTERNAL = 0,
    STORAGE_ID_EXTERNAL = 1
};

/* Directory kinds. */
typedef enum {
    STORAGE_DIRECTORY_IMAGES = 0,
    STORAGE_DIRECTORY_SOUNDS = 1,
    STORAGE_DIRECTORY_VIDEOS = 2,
    STORAGE_DIRECTORY_CAMERA = 3,
    STORAGE_DIRECTORY_DOWNLOADS = 4,
    STORAGE_DIRECTORY_MUSIC = 5,
    STORAGE_DIRECTORY_DOCUMENTS = 6,
    STORAGE_DIRECTORY_OTHERS = 7
} storage_directory_e;

/* Hands out the path of a directory kind of a storage in *path: STORAGE_ERROR_NONE with a newly
 * allocated text that the caller releases with free(). STORAGE_ERROR_NOT_SUPPORTED when the
 * storage or the directory kind is not there on the device; STORAGE_ERROR_INVALID_PARAMETER for
 * an unknown storage id or kind or a null path pointer. *path is written only on success. */
int storage_get_directory(int storage_id, storage_directory_e type, char **path);

#ifdef __cplusplus
}
#endif

#endif
