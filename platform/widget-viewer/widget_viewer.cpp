// Widget viewer stand-in: widgets are smart objects on the viewer window's canvas whose
// "widget,created" event comes from the GLib default main context.
// Settings (VEYRA_STANDIN) are documented in README.md beside this file.
#include <veyra/widget_viewer_evas.h>

#include <glib.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "standin.h"

namespace {

namespace si = veyra::standin;

// The application id of the sample widget that the device provides for testing.
constexpr std::string_view sample_widget = "org.veyra.widget.sample";

// Lives inside Viewer::widgets from the add until the object is deleted or the viewer is shut
// down; pointers and references to it end with that entry.
struct Widget {
  // Identifies the widget to GLib sources and in the trace. Unlike an address, it is not reused
  // until the next init restarts the count.
  unsigned serial = 0;
  std::string app_id;
  std::string title;
  std::string content;
  double period = 0.0;
  bool frozen = false;
  bool paused = false;
  bool permanent_delete = false;
  bool pressed = false;           // button 1 went down on the widget and has not come up yet
  bool announce_on_show = false;  // widget_viewer.created.on_show: not yet announced
  // Counts the event that `pending` stands for as well, and drops just before a delivery, not
  // after it.
  int events_left = 0;            // creation events still to come, one source at a time
  // 0 means that no source is waiting.
  guint pending = 0;              // the source of the next one
};

// The state shared by the calls. `window` is set only while `ready` is true, and is used for
// comparison alone.
struct Viewer {
  bool ready = false;
  Evas_Object* window = nullptr;
  unsigned next_serial = 1;
  // Keyed by the object's address, which is only compared, never followed: an object that is
  // not in the map (the window, a deleted widget, anything else) is not a widget.
  std::map<const Evas_Object*, Widget> widgets;
};

// One instance for the process, built on first use.
Viewer& viewer() {
  static Viewer v;
  return v;
}

// The lookup by which the calls tell a widget from anything else. std::map keeps its entries in
// place, so the pointer survives the adding of other widgets, but not the removal of this one.
Widget* find(const Evas_Object* object) {
  if (object == nullptr) return nullptr;
  auto& widgets = viewer().widgets;
  const auto it = widgets.find(object);
  return it == widgets.end() ? nullptr : &it->second;
}

// The way back from a serial to a live object; null means that the widget has gone in the
// meantime. Code that runs callbacks uses this afterwards instead of keeping a pointer.
Evas_Object* object_of(unsigned serial) {
  for (auto& [object, widget] : viewer().widgets)
    if (widget.serial == serial) return const_cast<Evas_Object*>(object);
  return nullptr;
}

// Names an object for the trace without following its address, so a deleted widget can be passed
// too and comes out as "other".
std::string show(const Evas_Object* object) {
  if (object == nullptr) return "null";
  if (const Widget* widget = find(object)) return "w" + std::to_string(widget->serial);
  if (object == viewer().window) return "win";
  return "other";
}

// The quotes keep a null pointer apart from a text that reads null.
std::string quoted(const char* text) { return text ? "\"" + std::string(text) + "\"" : "null"; }

// The fallback applies only when the setting is absent.
std::string text_or(std::string_view key, std::string_view fallback) {
  const auto value = si::setting(key);
  return value ? *value : std::string(fallback);
}

int integer_or(std::string_view key, int fallback) { return si::integer(key).value_or(fallback); }

// A forced result other than 0 for a call that returns no code: the call fails.
bool forced_failure(const char* function, const std::string& args, std::string_view failed) {
  const auto forced = si::forced_result(function);
  // A forced 0 lets the call run normally here. In widget_call and viewer_call, by contrast, a
  // forced 0 is returned at once and the work is skipped.
  if (!forced || *forced == 0) return false;
  si::trace(function, args, std::string(failed) + " (forced " + std::to_string(*forced) + ")");
  return true;
}

// Hands the code back, so that a caller can trace and return in one statement.
int result(const char* function, const std::string& args, int code) {
  si::trace(function, args, std::to_string(code));
  return code;
}

// Sends one creation event synchronously. It leaves the counters alone, so the caller must lower
// events_left first and must look the widget up again afterwards.
void deliver(unsigned serial) {
  Evas_Object* const object = object_of(serial);
  if (object == nullptr) return;
  // A copy for the whole call: a callback may delete the widget while others still read the info.
  const std::string app_id = find(object)->app_id;
  widget_viewer_event_info info{};
  info.widget_app_id = si::flag("widget_viewer.created.app_id_null", false) ? nullptr : app_id.c_str();
  info.event = integer_or("widget_viewer.created.event", WIDGET_VIEWER_EVENT_WIDGET_CREATED);
  info.error = integer_or("widget_viewer.created.error", WIDGET_ERROR_NONE);
  const bool no_info = si::flag("widget_viewer.created.info_null", false);
  // Traced before the callbacks run, so that calls they make appear after the event in the trace.
  si::trace(WIDGET_VIEWER_EVENT_CREATED,
            "w" + std::to_string(serial) + (no_info ? ", no info" : ", app_id=" + std::string(info.widget_app_id ? "set" : "null") +
                                                                        ", event=" + std::to_string(info.event) +
                                                                        ", error=" + std::to_string(info.error)),
            "delivered");
  // `info` is on the stack, so a callback has to copy what it wants to keep. The object may be
  // gone once this returns.
  evas_object_smart_callback_call(object, WIDGET_VIEWER_EVENT_CREATED, no_info ? nullptr : &info);
}

// Needed ahead of its definition because deliver_source and schedule_next refer to each other.
void schedule_next(Widget& widget);

// Runs one event and then queues the next. With a count of 2, events_left goes from 2 to 1, the
// event is delivered, a new source is queued, and that one takes it to 0 and ends the chain.
gboolean deliver_source(gpointer data) {
  const auto serial = static_cast<unsigned>(GPOINTER_TO_UINT(data));
  if (Evas_Object* object = object_of(serial)) {
    Widget& widget = *find(object);
    // Cleared before the callbacks run: this source ends by its return value, so a deletion from a
    // callback must not remove it as well, and schedule_next would refuse to queue while an id is
    // set.
    widget.pending = 0;
    --widget.events_left;
  }
  deliver(serial);
  // The callback may have deleted the widget; the next event follows only a live one.
  if (Evas_Object* object = object_of(serial)) schedule_next(*find(object));
  // Each source serves one event, so a delay set for the events applies between them too.
  return G_SOURCE_REMOVE;
}

void schedule_next(Widget& widget) {
  // Keeps at most one source per widget and stops when the count is used up.
  if (widget.events_left <= 0 || widget.pending != 0) return;
  // Read again for each event, so a settings change takes effect from the next one scheduled.
  const int delay = integer_or("widget_viewer.created.delay_ms", 0);
  // The source carries the serial rather than a pointer, so it can find out that the widget is
  // gone instead of following a dead address.
  const gpointer data = GUINT_TO_POINTER(widget.serial);
  // Even without a delay the event goes through an idle source, so it cannot arrive before the
  // caller gets back to the main loop.
  widget.pending = delay > 0 ? g_timeout_add(static_cast<guint>(delay), deliver_source, data)
                             : g_idle_add(deliver_source, data);
}

// Cancels the events still to come; returns how many there were.
int cancel_pending(Widget& widget) {
  if (widget.pending != 0) g_source_remove(widget.pending);
  widget.pending = 0;
  // Counts events, not sources: a widget with a count of 3 and nothing delivered yet gives 3,
  // although only one source was waiting.
  const int cancelled = widget.events_left;
  widget.events_left = 0;
  return cancelled;
}

// Runs while Evas deletes the object. Dropping the entry matters because a later object could get
// the same address and would be taken for this widget. After a fini the entry is already gone and
// nothing happens.
void on_del(void*, Evas*, Evas_Object* object, void*) {
  Widget* widget = find(object);
  if (widget == nullptr) return;
  const int cancelled = cancel_pending(*widget);
  si::trace("widget deleted", "w" + std::to_string(widget->serial),
            std::to_string(cancelled) + " pending event" + (cancelled == 1 ? "" : "s") + " cancelled");
  // Comes last, since it ends the life of what `widget` points to.
  viewer().widgets.erase(object);
}

// Announces on the first show only, inside the call that shows the widget. Further events, if the
// count asks for them, come from the main context.
void on_show(void*, Evas*, Evas_Object* object, void*) {
  Widget* widget = find(object);
  if (widget == nullptr || !widget->announce_on_show) return;
  // Cleared before the delivery, so a callback that hides and shows the widget does not announce
  // it again.
  widget->announce_on_show = false;
  --widget->events_left;
  // Copied because a callback may delete the widget and leave the pointer dangling.
  const unsigned serial = widget->serial;
  deliver(serial);
  if (Evas_Object* live = object_of(serial)) schedule_next(*find(live));
}

// The widget's face covers it, so that the canvas hands the widget the presses made on it.
void on_resize(void* face, Evas*, Evas_Object* object, void*) {
  // The size is read from the widget and given to the face, which arrives as the callback data.
  int width = 0;
  int height = 0;
  evas_object_geometry_get(object, nullptr, nullptr, &width, &height);
  evas_object_resize(static_cast<Evas_Object*>(face), width, height);
}

// Events on the face reach this handler because the face is a member of the smart object. Other
// buttons leave the flag alone, so feeding a release after a press of button 3 fails.
void on_mouse_down(void*, Evas*, Evas_Object* object, void* event_info) {
  Widget* widget = find(object);
  if (widget != nullptr && static_cast<const Evas_Event_Mouse_Down*>(event_info)->button == 1) widget->pressed = true;
}

// An ordinary release on the canvas uses up the press, so a later feed call has nothing to
// release.
void on_mouse_up(void*, Evas*, Evas_Object* object, void* event_info) {
  Widget* widget = find(object);
  if (widget != nullptr && static_cast<const Evas_Event_Mouse_Up*>(event_info)->button == 1) widget->pressed = false;
}

// When events are withheld, events_left stays 0 and neither a source nor a show will announce the
// widget. With on_show no source is queued yet; on_show delivers the first event and queues the
// rest.
void schedule_creation(Widget& widget) {
  if (si::flag("widget_viewer.created.withhold", false)) return;
  widget.events_left = integer_or("widget_viewer.created.count", 1);
  if (si::flag("widget_viewer.created.on_show", false))
    widget.announce_on_show = true;
  else
    schedule_next(widget);
}

// Creates the smart class once and shares it among the widgets.
Evas_Smart* widget_smart() {
  static Evas_Smart* smart = nullptr;
  if (smart == nullptr) {
    // Static because Evas goes on using the class structure after evas_smart_class_new returns.
    static Evas_Smart_Class sc = EVAS_SMART_CLASS_INIT_NAME_VERSION("veyra_widget");
    // Supplies the standard handlers that make the members follow the object when it is moved,
    // shown, hidden or deleted.
    evas_object_smart_clipped_smart_set(&sc);
    smart = evas_smart_class_new(&sc);
  }
  return smart;
}

// Widget calls that return a code: checks the forced result and the object, then runs `act`.
template <class Act>
int widget_call(const char* function, Evas_Object* object, const std::string& more, Act act) {
  const std::string args = show(object) + more;
  // Checked before the object, so a forced code is returned even for null or a non-widget, and
  // `act` does not run.
  if (const auto forced = si::forced_result(function)) {
    si::trace(function, args, std::to_string(*forced) + " (forced)");
    return *forced;
  }
  Widget* widget = find(object);
  if (widget == nullptr) return result(function, args, WIDGET_ERROR_INVALID_PARAMETER);
  return result(function, args, act(*widget));
}

// Text getters: null for a forced failure or an object that is not a widget.
template <class Get>
const char* widget_text(const char* function, Evas_Object* object, Get get) {
  const std::string args = show(object);
  if (forced_failure(function, args, "null")) return nullptr;
  Widget* widget = find(object);
  // Points into the widget's own string, so the caller must not free it, and it ends with the
  // widget or with fini.
  const char* text = widget ? get(*widget) : nullptr;
  si::trace(function, args, quoted(text));
  return text;
}

// False has three possible causes: a forced failure, an object that is not a widget, or the getter
// itself; the trace marks only the forced one.
template <class Get>
bool widget_bool(const char* function, Evas_Object* object, Get get) {
  const std::string args = show(object);
  if (forced_failure(function, args, "false")) return false;
  Widget* widget = find(object);
  const bool value = widget != nullptr && get(*widget);
  si::trace(function, args, value ? "true" : "false");
  return value;
}

// The caller works out code_when_ready beforehand, but readiness wins: an orientation of 45 gives
// WIDGET_ERROR_FAULT before init and WIDGET_ERROR_INVALID_PARAMETER after it.
int viewer_call(const char* function, const std::string& args, int code_when_ready) {
  if (const auto forced = si::forced_result(function)) {
    si::trace(function, args, std::to_string(*forced) + " (forced)");
    return *forced;
  }
  return result(function, args, viewer().ready ? code_when_ready : WIDGET_ERROR_FAULT);
}

}  // namespace

extern "C" {

// The viewer becomes ready only on the last path. A forced result, even 0, returns without
// changing any state.
int widget_viewer_evas_init(Evas_Object* win) {
  Viewer& v = viewer();
  const std::string args = win ? "win" : "null";
  if (const auto forced = si::forced_result("widget_viewer_evas_init")) {
    si::trace("widget_viewer_evas_init", args, std::to_string(*forced) + " (forced)");
    return *forced;
  }
  if (win == nullptr) return result("widget_viewer_evas_init", args, WIDGET_ERROR_INVALID_PARAMETER);
  if (v.ready) return result("widget_viewer_evas_init", args, WIDGET_ERROR_ALREADY_STARTED);
  v.ready = true;
  v.window = win;
  // Restarting the numbers makes traces repeatable. No old source can hit a new widget with the
  // same serial, because fini has cancelled them.
  v.next_serial = 1;
  return result("widget_viewer_evas_init", args, WIDGET_ERROR_NONE);
}

int widget_viewer_evas_fini(void) {
  Viewer& v = viewer();
  if (const auto forced = si::forced_result("widget_viewer_evas_fini")) {
    si::trace("widget_viewer_evas_fini", "", std::to_string(*forced) + " (forced)");
    return *forced;
  }
  if (!v.ready) return result("widget_viewer_evas_fini", "", WIDGET_ERROR_FAULT);
  // The widgets belong to the window's canvas, which may already be gone: forget them without
  // touching their objects, and cancel what is still pending.
  for (auto& [object, widget] : v.widgets) cancel_pending(widget);
  // Must follow the cancelling, as the source ids are stored in these entries. Objects that
  // outlive this keep their handlers, which then find no entry and return.
  v.widgets.clear();
  v.ready = false;
  v.window = nullptr;
  return result("widget_viewer_evas_fini", "", WIDGET_ERROR_NONE);
}

// Stores nothing; the outcome depends on readiness and on a forced result.
int widget_viewer_evas_notify_resumed_status_of_viewer(void) {
  return viewer_call("widget_viewer_evas_notify_resumed_status_of_viewer", "", WIDGET_ERROR_NONE);
}

int widget_viewer_evas_notify_paused_status_of_viewer(void) {
  return viewer_call("widget_viewer_evas_notify_paused_status_of_viewer", "", WIDGET_ERROR_NONE);
}

int widget_viewer_evas_notify_orientation_of_viewer(int orientation) {
  // Accepts 0, 90, 180 and 270. The lower bound is needed because -90 % 90 is also 0.
  const bool valid = orientation >= 0 && orientation < 360 && orientation % 90 == 0;
  return viewer_call("widget_viewer_evas_notify_orientation_of_viewer", std::to_string(orientation),
                     valid ? WIDGET_ERROR_NONE : WIDGET_ERROR_INVALID_PARAMETER);
}

int widget_viewer_evas_set_option(int option, int value) {
  // Any positive option is accepted; the value goes to the trace only.
  const bool valid = option > 0;
  return viewer_call("widget_viewer_evas_set_option", std::to_string(option) + ", " + std::to_string(value),
                     valid ? WIDGET_ERROR_NONE : WIDGET_ERROR_INVALID_PARAMETER);
}

// Refusals are settled before anything is created, so a null return leaves no object and no map
// entry behind.
Evas_Object* widget_viewer_evas_add_widget(Evas_Object* parent, const char* widget_app_id,
                                           const char* content_info, double period) {
  Viewer& v = viewer();
  char period_text[32];
  std::snprintf(period_text, sizeof period_text, "%.1f", period);
  const std::string args = show(parent) + ", " + quoted(widget_app_id) + ", " + quoted(content_info) + ", " + period_text;
  if (forced_failure("widget_viewer_evas_add_widget", args, "null")) return nullptr;
  // The order matters: the id is tested for null before it is compared, and that comparison is by
  // text, since sample_widget is a string_view.
  const char* refusal = !v.ready                           ? "null (viewer not ready)"
                        : parent == nullptr                ? "null (no parent)"
                        : widget_app_id == nullptr         ? "null (no application id)"
                        : widget_app_id != sample_widget   ? "null (no such widget)"
                                                           : nullptr;
  // The widget goes on its parent's canvas; the parent need not be the window given to init.
  Evas* const canvas = refusal ? nullptr : evas_object_evas_get(parent);
  if (refusal == nullptr && canvas == nullptr) refusal = "null (parent has no canvas)";
  if (refusal != nullptr) {
    si::trace("widget_viewer_evas_add_widget", args, refusal);
    return nullptr;
  }
  Evas_Object* const object = evas_object_smart_add(canvas, widget_smart());
  Evas_Object* const face = evas_object_rectangle_add(canvas);
  // As a member the face passes its mouse events on to the widget and is deleted with it.
  evas_object_smart_member_add(face, object);
  evas_object_show(face);
  // Creates the entry that makes this address a widget. The handlers attached below look it up.
  Widget& widget = v.widgets[object];
  widget.serial = v.next_serial++;
  widget.app_id = widget_app_id;
  widget.title = text_or("widget_viewer.title", "Sample widget");
  // Tests the pointer, not the text, so an empty content from the caller is kept.
  widget.content = content_info ? content_info : text_or("widget_viewer.content", "sample-content");
  widget.period = period;
  evas_object_event_callback_add(object, EVAS_CALLBACK_DEL, on_del, nullptr);
  evas_object_event_callback_add(object, EVAS_CALLBACK_SHOW, on_show, nullptr);
  // The face starts without a size and gets one when the caller resizes the widget; until then no
  // press can land on it.
  evas_object_event_callback_add(object, EVAS_CALLBACK_RESIZE, on_resize, face);
  evas_object_event_callback_add(object, EVAS_CALLBACK_MOUSE_DOWN, on_mouse_down, nullptr);
  evas_object_event_callback_add(object, EVAS_CALLBACK_MOUSE_UP, on_mouse_up, nullptr);
  si::trace("widget_viewer_evas_add_widget", args, "w" + std::to_string(widget.serial));
  // Comes after the serial is set, because the source carries it. It only queues or marks the
  // event, which leaves the caller time to attach callbacks to the returned object.
  schedule_creation(widget);
  return object;
}

int widget_viewer_evas_set_permanent_delete(Evas_Object* widget, int flag) {
  return widget_call("widget_viewer_evas_set_permanent_delete", widget, ", " + std::to_string(flag), [&](Widget& w) {
    w.permanent_delete = flag != 0;
    return WIDGET_ERROR_NONE;
  });
}

const char* widget_viewer_evas_get_widget_id(Evas_Object* widget) {
  return widget_text("widget_viewer_evas_get_widget_id", widget, [](Widget& w) { return w.app_id.c_str(); });
}

const char* widget_viewer_evas_get_title_string(Evas_Object* widget) {
  return widget_text("widget_viewer_evas_get_title_string", widget, [](Widget& w) { return w.title.c_str(); });
}

const char* widget_viewer_evas_get_content_info(Evas_Object* widget) {
  return widget_text("widget_viewer_evas_get_content_info", widget, [](Widget& w) { return w.content.c_str(); });
}

// Returns -1.0 for a forced failure or a non-widget. The trace rounds to one decimal, while the
// caller gets the exact value.
double widget_viewer_evas_get_period(Evas_Object* widget) {
  const std::string args = show(widget);
  if (forced_failure("widget_viewer_evas_get_period", args, "-1.0")) return -1.0;
  const Widget* w = find(widget);
  const double period = w ? w->period : -1.0;
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", period);
  si::trace("widget_viewer_evas_get_period", args, text);
  return period;
}

// Sets a flag rather than counting, so one resume undoes any number of pauses.
int widget_viewer_evas_pause_widget(Evas_Object* widget) {
  return widget_call("widget_viewer_evas_pause_widget", widget, "", [](Widget& w) {
    w.paused = true;
    return WIDGET_ERROR_NONE;
  });
}

int widget_viewer_evas_resume_widget(Evas_Object* widget) {
  return widget_call("widget_viewer_evas_resume_widget", widget, "", [](Widget& w) {
    w.paused = false;
    return WIDGET_ERROR_NONE;
  });
}

int widget_viewer_evas_freeze_visibility(Evas_Object* widget, int status) {
  return widget_call("widget_viewer_evas_freeze_visibility", widget, ", " + std::to_string(status), [](Widget& w) {
    w.frozen = true;
    return WIDGET_ERROR_NONE;
  });
}

// One thaw is enough however often the widget was frozen.
int widget_viewer_evas_thaw_visibility(Evas_Object* widget) {
  return widget_call("widget_viewer_evas_thaw_visibility", widget, "", [](Widget& w) {
    w.frozen = false;
    return WIDGET_ERROR_NONE;
  });
}

bool widget_viewer_evas_is_visibility_frozen(Evas_Object* widget) {
  return widget_bool("widget_viewer_evas_is_visibility_frozen", widget, [](Widget& w) { return w.frozen; });
}

bool widget_viewer_evas_is_widget(Evas_Object* widget) {
  // The getter runs only for an object found in the map, so true here means just that.
  return widget_bool("widget_viewer_evas_is_widget", widget, [](Widget&) { return true; });
}

// No widget is reported as faulted, and a forced result cannot change that, since it yields false
// as well.
bool widget_viewer_evas_is_faulted(Evas_Object* widget) {
  return widget_bool("widget_viewer_evas_is_faulted", widget, [](Widget&) { return false; });
}

void widget_viewer_evas_activate_faulted_widget(Evas_Object* widget) {
  const std::string args = show(widget);
  if (forced_failure("widget_viewer_evas_activate_faulted_widget", args, "not activated")) return;
  // There is no return value, so the outcome shows only in the trace.
  si::trace("widget_viewer_evas_activate_faulted_widget", args, find(widget) ? "activated" : "not a widget");
}

// Releases the press that button 1 made on the widget; without one there is nothing to release.
int widget_viewer_evas_feed_mouse_up_event(Evas_Object* widget) {
  return widget_call("widget_viewer_evas_feed_mouse_up_event", widget, "", [](Widget& w) {
    if (!w.pressed) return WIDGET_ERROR_FAULT;
    // Clears the widget's flag without feeding the canvas, whose own button state stays as it was.
    // A second call then gives WIDGET_ERROR_FAULT.
    w.pressed = false;
    return WIDGET_ERROR_NONE;
  });
}

// Checks the object and changes nothing, as do the disable calls that follow; a non-widget still
// gives WIDGET_ERROR_INVALID_PARAMETER.
int widget_viewer_evas_cancel_click_event(Evas_Object* widget) {
  return widget_call("widget_viewer_evas_cancel_click_event", widget, "", [](Widget&) { return WIDGET_ERROR_NONE; });
}

int widget_viewer_evas_disable_preview(Evas_Object* widget) {
  return widget_call("widget_viewer_evas_disable_preview", widget, "", [](Widget&) { return WIDGET_ERROR_NONE; });
}

int widget_viewer_evas_disable_overlay_text(Evas_Object* widget) {
  return widget_call("widget_viewer_evas_disable_overlay_text", widget, "", [](Widget&) { return WIDGET_ERROR_NONE; });
}

int widget_viewer_evas_disable_loading(Evas_Object* widget) {
  return widget_call("widget_viewer_evas_disable_loading", widget, "", [](Widget&) { return WIDGET_ERROR_NONE; });
}

}  // extern "C"
