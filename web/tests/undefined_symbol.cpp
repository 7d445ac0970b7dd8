// A plug-in whose websocket_data calls a function that nothing defines: it loads only when
// symbols are bound lazily.
#include "echo.h"

extern "C" int veyra_defined_nowhere(int bits);

extern "C" int websocket_data(mg_connection*, int bits, char*, size_t) { return veyra_defined_nowhere(bits); }
