// A loadable shared object that lacks websocket_data.
extern "C" int not_a_websocket_handler() { return 0; }
