/*
 * Starts helper desktop programs beside the test and reads the X server's state through the xcb
 * connection that Qt already holds, so a QGuiApplication on X11 must exist before any helper runs.
 * Desktop forks each program, waits until it owns its selection, and on destruction ends the
 * programs in reverse order and waits for their selections to be released. The free functions
 * intern atoms and read properties, selection owners and the root image, or send requests to the
 * window manager. The two image checks count a pixel as different when any colour channel differs
 * by more than 2.
 */
#include "x11/desktop.h"

#include <QGuiApplication>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "x11/x_window.h"

namespace {
// Null when the application is not on the X11 native interface.
xcb_connection_t* connection() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// Uses the first screen the server lists.
xcb_screen_t* screen() { return xcb_setup_roots_iterator(xcb_get_setup(connection())).data; }

// xcb replies are malloc'd, so free releases them. A failed request gives a null pointer, which
// every caller tests before use.
template <typename T>
std::unique_ptr<T, decltype(&std::free)> reply(T* r) {
    return {r, &std::free};
}

pid_t spawn(const std::string& program) {
    const pid_t parent = getpid();
    const pid_t child = fork();
    // The parent gets the child's pid, or -1 when fork fails.
    if (child != 0) return child;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died between fork and prctl, the death signal would never come, so the child
    // quits.
    if (getppid() != parent) _exit(127);
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
    }
    // Closes every inherited descriptor from 3 up, the X connection among them.
    close_range(3, ~0U, 0);
    // Returns only if openbox cannot be run, and then falls through to the plain exec.
    if (program == "openbox") execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
    execlp(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
}

// Any name but xcompmgr is taken to be a window manager.
const char* selection_of(const std::string& program) { return program == "xcompmgr" ? "_NET_WM_CM_S0" : "WM_S0"; }

// A window manager owns its selection before it serves map requests, and may drop those that
// come meanwhile: it is ready once it manages a window of ours, mapped again until it does.
bool window_manager_serves() {
    xcb_connection_t* c = connection();
    const xcb_window_t probe = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, screen()->root, 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    bool managed = false;
    // At most 60 attempts of up to 1000 ms each, about a minute in all.
    for (int attempt = 0; attempt < 60 && !managed; ++attempt) {
        xcb_unmap_window(c, probe);
        xcb_map_window(c, probe);
        xcb_flush(c);
        managed = wait_until([&] {
            const std::vector<uint32_t> clients = x_root_property("_NET_CLIENT_LIST");
            return std::find(clients.begin(), clients.end(), probe) != clients.end();
        }, 1000);
    }
    xcb_destroy_window(c, probe);
    xcb_flush(c);
    return managed;
}
}  // namespace

uint32_t x_atom(const char* name) {
    xcb_connection_t* c = connection();
    // only_if_exists is 0, so the server creates the atom if needed; a failed reply yields 0.
    auto r = reply(xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return r ? r->atom : 0;
}

bool x_selection_owned(const char* name) {
    xcb_connection_t* c = connection();
    auto r = reply(xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, x_atom(name)), nullptr));
    // A failed reply counts as unowned.
    return r && r->owner != XCB_NONE;
}

Desktop::Desktop(const std::vector<std::string>& programs) {
    for (const std::string& program : programs) {
        const pid_t child = spawn(program);
        if (child < 0) {
            ready_ = false;
            continue;
        }
        children_.push_back(child);
        selections_.push_back(selection_of(program));
        // Waits up to 60 s per program. The wait comes before `&& ready_` so it still runs after
        // an earlier failure, and one failure keeps ready_ false.
        ready_ = wait_until([&] { return x_selection_owned(selection_of(program)); }, 60000) && ready_;
        // Owning WM_S0 is not enough for openbox; it must also manage a probe window.
        if (program == "openbox") ready_ = window_manager_serves() && ready_;
    }
}

Desktop::~Desktop() {
    // Reverse order ends later programs first, e.g. xcompmgr before openbox. waitpid reaps each
    // child before the next is signalled.
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
        kill(*it, SIGTERM);
        waitpid(*it, nullptr, 0);
    }
    // Waits up to 30 s for each selection to be released; a timeout is ignored.
    for (const std::string& selection : selections_)
        wait_until([&] { return !x_selection_owned(selection.c_str()); }, 30000);
}

QImage root_image() {
    xcb_connection_t* c = connection();
    xcb_screen_t* s = screen();
    auto image = reply(xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, s->root, 0, 0, s->width_in_pixels, s->height_in_pixels, ~0U),
        nullptr));
    // Needs 4 bytes per pixel, e.g. 1600×1000 needs 6,400,000 bytes; anything shorter gives a null
    // image.
    if (!image || xcb_get_image_data_length(image.get()) < s->width_in_pixels * s->height_in_pixels * 4) return {};
    const QImage view(xcb_get_image_data(image.get()), s->width_in_pixels, s->height_in_pixels,
                      s->width_in_pixels * 4, QImage::Format_RGB32);
    // The view borrows the reply's buffer, which is freed on return, so a deep copy is returned.
    return view.copy();
}

int points_unlike_widget(const QImage& screen, QWidget* window) {
    // -1 marks that no comparison was made.
    if (screen.isNull() || !window) return -1;
    const QImage own = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QPoint origin = window->mapToGlobal(QPoint(0, 0));
    int unlike = 0;
    // A grid over the whole window: title bar, pages, buttons and margins alike.
    for (int row = 0; row < 9; ++row)
        for (int column = 0; column < 9; ++column) {
            // Nine points per axis from 2 to size-3: for width 1055, column 8 gives 2 + 1050×8/8 =
            // 1052.
            const QPoint at(2 + (own.width() - 5) * column / 8, 2 + (own.height() - 5) * row / 8);
            const QPoint on_screen = origin + at;
            // Points off the screen are skipped and never counted.
            if (!screen.rect().contains(on_screen)) continue;
            const QRgb a = own.pixel(at), b = screen.pixel(on_screen);
            unlike += std::abs(qRed(a) - qRed(b)) > 2 || std::abs(qGreen(a) - qGreen(b)) > 2 || std::abs(qBlue(a) - qBlue(b)) > 2;
        }
    return unlike;
}

std::vector<uint32_t> x_property(WId window, const char* name) {
    xcb_connection_t* c = connection();
    auto r = reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, static_cast<xcb_window_t>(window), x_atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 4096),
        nullptr));
    // Only 32-bit-format values are read. The 4096 limit is in 32-bit units.
    if (!r || r->format != 32) return {};
    const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(r.get()));
    // The length is in bytes, so 4 bytes make one value.
    return std::vector<uint32_t>(values, values + xcb_get_property_value_length(r.get()) / 4);
}

std::vector<uint32_t> x_root_property(const char* name) { return x_property(screen()->root, name); }


void x_ask_window_manager(const char* message, uint32_t window, uint32_t data0, uint32_t data1) {
    xcb_connection_t* c = connection();
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window ? window : screen()->root;
    event.type = x_atom(message);
    event.data.data32[0] = data0;
    event.data.data32[1] = data1;
    // propagate is 0 and the event goes to the root with the substructure masks, which is where a
    // window manager listens.
    xcb_send_event(c, 0, screen()->root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(connection());
}

void x_lower(WId window) {
    xcb_connection_t* c = connection();
    const uint32_t below[] = {XCB_STACK_MODE_BELOW};
    // BELOW with no sibling asks for the bottom of the whole stack.
    xcb_configure_window(c, static_cast<xcb_window_t>(window), XCB_CONFIG_WINDOW_STACK_MODE, below);
    xcb_flush(c);
}

std::string x_text_property(WId window, const char* name) {
    xcb_connection_t* c = connection();
    auto r = reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, static_cast<xcb_window_t>(window), x_atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 4096),
        nullptr));
    // Only 8-bit-format values are read as text.
    if (!r || r->format != 8) return {};
    return std::string(static_cast<const char*>(xcb_get_property_value(r.get())), xcb_get_property_value_length(r.get()));
}

int band_pixels_shown(const QImage& screen, const QRect& rect, const QRect& within, int band) {
    if (screen.isNull()) return -1;
    constexpr int kFurther = 12;
    int shown = 0;
    const QRect grown = rect.adjusted(-band, -band, band, band);
    // Scans the rect grown by band and skips the rect itself, so only the ring around it is
    // compared.
    for (int y = grown.top(); y <= grown.bottom(); ++y)
        for (int x = grown.left(); x <= grown.right(); ++x) {
            const QPoint at(x, y);
            if (rect.contains(at) || !within.contains(at) || !screen.rect().contains(at)) continue;
            // Each ring pixel is compared with the pixel 12 further out, diagonally at corners.
            // With left 250 and band 3, x = 247..249 is compared with 235..237.
            const int dx = x < rect.left() ? -kFurther : x > rect.right() ? kFurther : 0;
            const int dy = y < rect.top() ? -kFurther : y > rect.bottom() ? kFurther : 0;
            const QPoint further(x + dx, y + dy);
            // A ring pixel whose outer partner is off the screen is not counted.
            if (!screen.rect().contains(further)) continue;
            const QRgb a = screen.pixel(at), b = screen.pixel(further);
            shown += std::abs(qRed(a) - qRed(b)) > 2 || std::abs(qGreen(a) - qGreen(b)) > 2 || std::abs(qBlue(a) - qBlue(b)) > 2;
        }
    return shown;
}
