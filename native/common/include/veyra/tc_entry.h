// One row of a native module's test-case table.
#pragma once

extern "C" {

struct tc_entry {
  const char* name;     // test-case name; null only in the end row
  int (*body)();        // 0 pass, 1 fail; any value is passed through unchanged
  void (*startup)();    // may be null
  void (*cleanup)();    // may be null
};

// Each module defines its table under this plain name, ended by a row of four nulls.
extern tc_entry tc_array[];

}  // extern "C"
