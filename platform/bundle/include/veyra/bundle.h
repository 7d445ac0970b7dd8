/* Bundle: a set of text key/value pairs carried in a program's argument vector.
 *
 * A bundle travels as two arguments: VEYRA_BUNDLE_ARGV_MARKER, then the encoded bundle (base64
 * text of the records laid out in veyra/bundle_codec.h). A native test case started as
 *   program NAME __VEYRA_BUNDLE__ ENCODED
 * thus has the encoded bundle as argument 3. `veyra-bundle-encode` prints the encoded text. */
#ifndef VEYRA_BUNDLE_H
#define VEYRA_BUNDLE_H

#ifdef __cplusplus
extern "C" {
#endif

typedef struct veyra_bundle bundle;

#define VEYRA_BUNDLE_ARGV_MARKER "__VEYRA_BUNDLE__"

enum {
    BUNDLE_ERROR_NONE = 0,
    BUNDLE_ERROR_INVALID_PARAMETER = -22
};

/* Builds a bundle from the argument that follows the first VEYRA_BUNDLE_ARGV_MARKER in
 * argv[1..argc-1]. Null when there is no such argument or it is not a well-formed bundle. */
bundle *bundle_import_from_argv(int argc, char **argv);

/* The value of key, owned by the bundle and valid until bundle_free; null when the key is
 * absent or b is not a live bundle. */
const char *bundle_get_val(bundle *b, const char *key);

/* Releases the bundle and its texts. BUNDLE_ERROR_INVALID_PARAMETER when b is not a live bundle. */
int bundle_free(bundle *b);

#ifdef __cplusplus
}
#endif

#endif
