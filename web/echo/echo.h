// The echo plug-in's entry point, called by the web server once per received WebSocket frame.
#pragma once

#include <stddef.h>

struct mg_connection;

#ifdef __cplusplus
extern "C" {
#endif

// bits: the frame's first header byte; data, data_len: the unmasked payload.
// Returns 1 to keep the connection, 0 to have the server close it.
__attribute__((visibility("default"))) int websocket_data(struct mg_connection* conn, int bits, char* data, size_t data_len);

#ifdef __cplusplus
}
#endif
