// Context manager stand-in: a device whose recognisers answer from the GLib default main context.
// Settings (VEYRA_STANDIN) are documented in README.md beside this file.
#include <veyra/context_manager.h>

#include <glib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "standin.h"

namespace {

namespace si = veyra::standin;

// Compile-time description of one recogniser. The templates below take it as Kind, so both public
// APIs share one implementation: name prefixes the settings and function names, tag marks the
// handles, and types is the highest valid type, counting from 1.
struct ActivityKind {
  static constexpr std::string_view name = "activity";
  static constexpr int tag = 1;
  static constexpr int types = 4;
  static constexpr std::string_view feature_key = "http://veyra.org/feature/sensor.activity_recognition";
  using handle = activity_h;
  using data = activity_data_h;
  using callback = activity_recognition_cb;
  using type_e = activity_type_e;
  using error_e = activity_error_e;
};

struct GestureKind {
  static constexpr std::string_view name = "gesture";
  static constexpr int tag = 2;
  static constexpr int types = 8;
  static constexpr std::string_view feature_key = "http://veyra.org/feature/sensor.gesture_recognition";
  using handle = gesture_h;
  using data = gesture_data_h;
  using callback = gesture_recognition_cb;
  using type_e = gesture_type_e;
  using error_e = gesture_error_e;
};

constexpr int kNone = 0;
constexpr int kInvalidParameter = -22;
// Written as unsigned bit patterns: the conversion to int wraps, so 0xFDB80001 becomes -38273023
// and stays negative like the other errors.
constexpr int kAlreadyStarted = static_cast<int>(0xFDB80001u);
constexpr int kNotStarted = static_cast<int>(0xFDB80002u);
constexpr int kNotSupported = static_cast<int>(0xC0000002u);

// Handles are serial numbers with a kind tag, never addresses: a released handle stays invalid
// even after another one is created, and nothing a caller passes is dereferenced.
std::uintptr_t next_serial = 1;

// State behind one handle. It outlives a stop, so callback, user_data and type are still there for
// a delivery after stop. In pending and stray, 0 means no source is scheduled.
template <class Kind>
struct Session {
  bool started = false;
  int type = 0;
  int option = 0;
  typename Kind::callback callback = nullptr;
  void* user_data = nullptr;
  guint pending = 0;  // the callback due after start
  guint stray = 0;    // the one callback injected after stop
};

// Recognition data handed to a callback; valid only while that callback runs.
struct Data {
  std::uintptr_t serial;
  int type;
};

// One per Kind. std::map keeps a session at its address while others come and go, which the
// pointers returned by find rely on. live_data holds the addresses of the Data objects whose
// callbacks are running now.
template <class Kind>
struct Registry {
  std::map<std::uintptr_t, Session<Kind>> sessions;
  std::vector<const Data*> live_data;
};

template <class Kind>
Registry<Kind>& registry() {
  static Registry<Kind> r;
  return r;
}

std::string key(std::string_view kind, std::string_view rest) {
  return std::string(kind) + "." + std::string(rest);
}

// A malformed setting ends the process, so no test goes on under a configuration it did not ask
// for.
[[noreturn]] void bad_setting(const std::string& what) {
  std::fprintf(stderr, "VEYRA_STANDIN: %s\n", what.c_str());
  std::abort();
}

// The device has the recogniser when the system information says so ("feature.<key>", as the
// system-information stand-in reads it); "<kind>.feature" overrides that, for a library that
// disagrees with the system information.
template <class Kind>
bool feature_present() {
  const auto own = key(Kind::name, "feature");
  if (si::setting(own)) return si::flag(own, true);
  return si::flag("feature." + std::string(Kind::feature_key), true);
}

// "<kind>.types" lists the types the device has, e.g. "1,3"; empty for none. Default: all.
template <class Kind>
bool device_has_type(int type) {
  const auto list = si::setting(key(Kind::name, "types"));
  if (!list) return true;
  // Each round cuts one item off the front. "1, 3" gives "1" and then " 3", which is trimmed to
  // "3"; an empty list never enters the loop and so supports no type.
  std::string_view rest = *list;
  while (!rest.empty()) {
    const auto comma = rest.find(',');
    std::string item(rest.substr(0, comma));
    rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
    item.erase(0, item.find_first_not_of(' '));
    item.erase(item.find_last_not_of(' ') + 1);
    if (item.empty()) continue;
    char* end = nullptr;
    const long v = std::strtol(item.c_str(), &end, 10);
    // strtol stops at the first character it cannot use, so "3x" is rejected here. Items after a
    // match are not looked at.
    if (*end != '\0') bad_setting("\"" + key(Kind::name, "types") + "\" wants integers, got \"" + *list + "\"");
    if (v == type) return true;
  }
  return false;
}

// Undoes handle_of, returning 0 when the low four bits are not this kind's tag. Null has tag 0 and
// so gives 0 as well.
template <class Kind>
std::uintptr_t serial_of(typename Kind::handle h) {
  const auto value = reinterpret_cast<std::uintptr_t>(h);
  return (value & 0xF) == static_cast<std::uintptr_t>(Kind::tag) ? value >> 4 : 0;
}

// The serial goes above the four tag bits: serial 2 becomes 0x21 as an activity handle and 0x22 as
// a gesture handle. The shift binds tighter than the or.
template <class Kind>
typename Kind::handle handle_of(std::uintptr_t serial) {
  return reinterpret_cast<typename Kind::handle>(serial << 4 | Kind::tag);
}

// Unknown handles need no separate check: serials start at 1, so the 0 from serial_of matches no
// session. The pointer is valid until release erases the session.
template <class Kind>
Session<Kind>* find(typename Kind::handle h) {
  auto& sessions = registry<Kind>().sessions;
  const auto it = sessions.find(serial_of<Kind>(h));
  return it == sessions.end() ? nullptr : &it->second;
}

// Only compares addresses, so a stale or invented pointer can be asked about without being read.
template <class Kind>
bool live(typename Kind::data data) {
  const auto& live = registry<Kind>().live_data;
  return data && std::find(live.begin(), live.end(), reinterpret_cast<const Data*>(data)) != live.end();
}

std::string show(const void* p, std::string_view what) {
  return p ? std::string(what) : "null";
}

template <class Kind>
std::string show_handle(typename Kind::handle h) {
  if (!h) return "null";
  const auto serial = serial_of<Kind>(h);
  if (serial) return "h" + std::to_string(serial);
  char text[32];
  std::snprintf(text, sizeof text, "%p", static_cast<const void*>(h));
  return text;
}

// Passes result through so that each exit can trace and return in one statement.
int traced(std::string_view function, const std::string& args, int result, std::string_view note = {}) {
  std::string text = std::to_string(result);
  if (!note.empty()) text.append(" ").append(note);
  si::trace(function, args, text);
  return result;
}

std::string fn(std::string_view kind, std::string_view op) {
  return std::string(kind) + "_" + std::string(op);
}

// Looks up a forced result; returns it traced, or nothing when the call should run normally.
std::optional<int> forced(const std::string& function, const std::string& args) {
  // A forced 0 counts too: the call then reports success without doing its work.
  const auto code = si::forced_result(function);
  if (!code) return std::nullopt;
  return traced(function, args, *code, "(forced)");
}

template <class Kind>
gboolean deliver(gpointer p, bool after_stop) {
  // The source carries the serial rather than a pointer to the session, so a session that is gone
  // is simply not found.
  const auto serial = GPOINTER_TO_SIZE(p);
  auto& sessions = registry<Kind>().sessions;
  const auto it = sessions.find(serial);
  if (it == sessions.end()) return G_SOURCE_REMOVE;
  // The source ends when this function returns, so its id is cleared before the callback runs. A
  // later cancel would otherwise ask GLib to remove a source that no longer exists.
  Session<Kind>& s = it->second;
  (after_stop ? s.stray : s.pending) = 0;
  // Copy what the call needs: the callback may stop or release its handle.
  const auto callback = s.callback;
  void* const user_data = s.user_data;
  // The override is not range-checked, so a test can send a type outside 1 to Kind::types.
  const int type = si::integer(key(Kind::name, "callback.type")).value_or(s.type);
  const int error = si::integer(key(Kind::name, "callback.error")).value_or(kNone);

  const Data data{serial, type};
  auto& live = registry<Kind>().live_data;
  // Listed before the call, so that reads made inside the callback accept the pointer.
  live.push_back(&data);
  si::trace(fn(Kind::name, "recognition_cb"),
            "h" + std::to_string(serial) + ", " + std::to_string(type) + ", " + std::to_string(error),
            after_stop ? "delivered after stop" : "delivered");
  // A non-zero error goes with null data. The timestamp is in milliseconds, since g_get_real_time
  // counts microseconds.
  callback(static_cast<typename Kind::type_e>(type),
           error == kNone ? reinterpret_cast<typename Kind::data>(&data) : nullptr,
           g_get_real_time() / 1000, static_cast<typename Kind::error_e>(error), user_data);
  // From here on a pointer the callback kept is refused. s must not be used any more, as the
  // callback may have released the session.
  live.erase(std::find(live.begin(), live.end(), &data));
  return G_SOURCE_REMOVE;
}

// Schedules a delivery on the default main context: at once (idle) or after
// "<kind>.callback.delay_ms".
template <class Kind>
guint schedule(std::uintptr_t serial, bool after_stop) {
  const int delay = si::integer(key(Kind::name, "callback.delay_ms")).value_or(0);
  GSource* source = delay > 0 ? g_timeout_source_new(static_cast<guint>(delay)) : g_idle_source_new();
  if (after_stop)
    g_source_set_callback(source, [](gpointer p) { return deliver<Kind>(p, true); }, GSIZE_TO_POINTER(serial), nullptr);
  else
    g_source_set_callback(source, [](gpointer p) { return deliver<Kind>(p, false); }, GSIZE_TO_POINTER(serial), nullptr);
  // A null context means the default main context. The context takes its own reference, so
  // dropping ours below leaves the source alive until it fires or is cancelled.
  const guint id = g_source_attach(source, nullptr);
  g_source_unref(source);
  return id;
}

// Zeroing the id makes a second cancel a no-op.
void cancel(guint& id) {
  if (id) g_source_remove(id);
  id = 0;
}

// The order of checks is part of the behaviour, and the calls below follow it as far as it
// applies: forced result, missing feature, bad arguments, and then the device's types or the
// session state.
template <class Kind>
int is_supported(int type, bool* supported) {
  const auto function = fn(Kind::name, "is_supported");
  const auto args = std::to_string(type) + ", " + show(supported, "out");
  if (auto code = forced(function, args)) return *code;
  if (!feature_present<Kind>()) return traced(function, args, kNotSupported);
  if (!supported || type < 1 || type > Kind::types) return traced(function, args, kInvalidParameter);
  *supported = device_has_type<Kind>(type);
  return traced(function, args, kNone, *supported ? "(supported)" : "(unsupported)");
}

template <class Kind>
int create(typename Kind::handle* handle) {
  const auto function = fn(Kind::name, "create");
  const auto args = show(handle, "out");
  if (auto code = forced(function, args)) return *code;
  if (!feature_present<Kind>()) return traced(function, args, kNotSupported);
  if (!handle) return traced(function, args, kInvalidParameter);
  // The counter serves both kinds and never goes back, so a released serial is not handed out
  // again.
  const auto serial = next_serial++;
  registry<Kind>().sessions.emplace(serial, Session<Kind>{});
  *handle = handle_of<Kind>(serial);
  return traced(function, args, kNone, "h" + std::to_string(serial));
}

// Leaves stray alone; start and release cancel that themselves.
template <class Kind>
void stop_session(Session<Kind>& s) {
  cancel(s.pending);
  s.started = false;
}

template <class Kind>
int release(typename Kind::handle handle) {
  const auto function = fn(Kind::name, "release");
  const auto args = show_handle<Kind>(handle);
  if (auto code = forced(function, args)) return *code;
  if (!feature_present<Kind>()) return traced(function, args, kNotSupported);
  Session<Kind>* s = find<Kind>(handle);
  if (!s) return traced(function, args, kInvalidParameter);
  // Both sources are cancelled before the erase, because their ids are stored in the session.
  stop_session(*s);
  cancel(s->stray);
  registry<Kind>().sessions.erase(serial_of<Kind>(handle));
  return traced(function, args, kNone);
}

template <class Kind>
int start(typename Kind::handle handle, int type, std::optional<int> option,
          typename Kind::callback callback, void* user_data) {
  const auto function = fn(Kind::name, "start_recognition");
  auto args = show_handle<Kind>(handle) + ", " + std::to_string(type);
  if (option) args += ", " + std::to_string(*option);
  args += ", " + show(reinterpret_cast<const void*>(callback), "cb") + ", " + show(user_data, "data");
  if (auto code = forced(function, args)) return *code;
  if (!feature_present<Kind>()) return traced(function, args, kNotSupported);
  Session<Kind>* s = find<Kind>(handle);
  // option is empty for activities, which have none; when given it must be 0 or 1. Bad arguments
  // win over a missing type, and that over already started.
  if (!s || !callback || type < 1 || type > Kind::types || (option && (*option < 0 || *option > 1)))
    return traced(function, args, kInvalidParameter);
  if (!device_has_type<Kind>(type)) return traced(function, args, kNotSupported);
  if (s->started) return traced(function, args, kAlreadyStarted);
  s->started = true;
  s->type = type;
  s->option = option.value_or(0);
  s->callback = callback;
  s->user_data = user_data;
  // A delivery left over from an earlier stop must not land in the new run.
  cancel(s->stray);
  // Withholding leaves the session started, so a later stop still succeeds. Otherwise one delivery
  // is scheduled per start.
  if (!si::flag(key(Kind::name, "callback.withhold"), false))
    s->pending = schedule<Kind>(serial_of<Kind>(handle), false);
  return traced(function, args, kNone);
}

template <class Kind>
int stop(typename Kind::handle handle) {
  const auto function = fn(Kind::name, "stop_recognition");
  const auto args = show_handle<Kind>(handle);
  if (auto code = forced(function, args)) return *code;
  if (!feature_present<Kind>()) return traced(function, args, kNotSupported);
  Session<Kind>* s = find<Kind>(handle);
  if (!s) return traced(function, args, kInvalidParameter);
  if (!s->started) return traced(function, args, kNotStarted);
  // Cancels the due callback first; with after_stop set, one more is then scheduled under stray,
  // where the next start or release can cancel it.
  stop_session(*s);
  if (si::flag(key(Kind::name, "callback.after_stop"), false))
    s->stray = schedule<Kind>(serial_of<Kind>(handle), true);
  return traced(function, args, kNone);
}

// Shared shape of the reads that take recognition data and out-arguments.
template <class Kind>
int read(std::string_view op, typename Kind::data data, std::initializer_list<const void*> outs,
         const std::string& out_args, auto&& fill) {
  const auto function = fn(Kind::name, op);
  const auto args = show(data, live<Kind>(data) ? "data" : "stale") + ", " + out_args;
  if (auto code = forced(function, args)) return *code;
  if (!feature_present<Kind>()) return traced(function, args, kNotSupported);
  // All out-pointers are checked before fill runs, so a call with one null pointer writes nothing
  // at all.
  if (!live<Kind>(data) || std::any_of(outs.begin(), outs.end(), [](const void* p) { return !p; }))
    return traced(function, args, kInvalidParameter);
  fill();
  return traced(function, args, kNone);
}

}  // namespace

extern "C" {

int activity_is_supported(activity_type_e activity, bool* supported) {
  return is_supported<ActivityKind>(activity, supported);
}

int activity_create(activity_h* handle) { return create<ActivityKind>(handle); }

int activity_release(activity_h handle) { return release<ActivityKind>(handle); }

int activity_start_recognition(activity_h handle, activity_type_e activity,
                               activity_recognition_cb callback, void* user_data) {
  return start<ActivityKind>(handle, activity, std::nullopt, callback, user_data);
}

int activity_stop_recognition(activity_h handle) { return stop<ActivityKind>(handle); }

int activity_get_accuracy(activity_data_h data, activity_accuracy_e* accuracy) {
  // The lambda writes through accuracy without a check because read calls it only once the pointer
  // is known to be non-null.
  return read<ActivityKind>("get_accuracy", data, {accuracy}, show(accuracy, "out"), [&] {
    *accuracy = static_cast<activity_accuracy_e>(si::integer("activity.accuracy").value_or(ACTIVITY_ACCURACY_HIGH));
  });
}

int gesture_is_supported(gesture_type_e gesture, bool* supported) {
  return is_supported<GestureKind>(gesture, supported);
}

int gesture_create(gesture_h* handle) { return create<GestureKind>(handle); }

int gesture_release(gesture_h handle) { return release<GestureKind>(handle); }

int gesture_start_recognition(gesture_h handle, gesture_type_e gesture, gesture_option_e option,
                              gesture_recognition_cb callback, void* user_data) {
  return start<GestureKind>(handle, gesture, static_cast<int>(option), callback, user_data);
}

int gesture_stop_recognition(gesture_h handle) { return stop<GestureKind>(handle); }

int gesture_get_event(gesture_data_h data, gesture_event_e* event) {
  return read<GestureKind>("get_event", data, {event}, show(event, "out"), [&] {
    *event = static_cast<gesture_event_e>(si::integer("gesture.event").value_or(GESTURE_EVENT_DETECTED));
  });
}

int gesture_get_tilt(gesture_data_h data, int* x, int* y) {
  return read<GestureKind>("get_tilt", data, {x, y}, show(x, "out") + ", " + show(y, "out"), [&] {
    *x = si::integer("gesture.tilt.x").value_or(0);
    *y = si::integer("gesture.tilt.y").value_or(0);
  });
}

}  // extern "C"
