// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/notificationlistener.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace velmora::test {

// Gives the D-Bus callbacks, which are free functions, a way into the listener's private list. The
// lock is needed because they run on the listener's own thread while a test reads received() on
// another.
struct NotificationListenerAccess {
    static void add(NotificationListener& listener, ReceivedNotification n) {
        std::lock_guard lock(listener.mutex_);
        listener.received_.push_back(std::move(n));
    }
};

namespace {

// Serves Notify. It reads only the first five arguments (app name, replaced id, icon, summary,
// body) and leaves actions, hints and timeout unread, then stores app, summary and body.
int onNotify(sd_bus_message* m, void* userdata, sd_bus_error*) {
    const char *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
    uint32_t replaces = 0;
    const int r = sd_bus_message_read(m, "susss", &app, &replaces, &icon, &summary, &body);
    if (r < 0) return r;
    NotificationListenerAccess::add(*static_cast<NotificationListener*>(userdata),
                                    {app, summary, body});
    // Ids count 1, 2, 3 and on across every listener in the process, so each Notify is answered
    // with an id of its own.
    static uint32_t next = 0;
    return sd_bus_reply_method_return(m, "u", ++next);
}

// Builds the "as" reply by hand. sd_bus_message_append_strv wants a null-ended array of char*, so
// the strings' own buffers are gathered and a nullptr ends them; the strings must not change while
// this runs.
int onGetCapabilities(sd_bus_message* m, void* userdata, sd_bus_error*) {
    std::vector<char*> names;
    for (std::string& name : static_cast<NotificationListener*>(userdata)->capabilities)
        names.push_back(name.data());
    names.push_back(nullptr);
    sd_bus_message* reply = nullptr;
    int r = sd_bus_message_new_method_return(m, &reply);
    if (r >= 0) r = sd_bus_message_append_strv(reply, names.data());
    // A null bus sends the reply on the bus the call came in on.
    if (r >= 0) r = sd_bus_send(nullptr, reply, nullptr);
    sd_bus_message_unref(reply);
    return r;
}

// The two methods a notification client calls. It is registered with the listener as userdata,
// which both callbacks cast back.
const sd_bus_vtable kVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Notify", "susssasa{sv}i", "u", onNotify, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetCapabilities", "", "as", onGetCapabilities, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END};

}  // namespace

// An unset or empty address both count as no bus.
bool haveSessionBus() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    return address && *address;
}

// Writes to the eventfd to wake the thread's poll, and joins it before the fd is closed, since the
// thread still polls that fd.
NotificationListener::~NotificationListener() {
    if (thread_.joinable()) {
        const uint64_t one = 1;
        (void)!::write(stopFd_, &one, sizeof one);
        thread_.join();
    }
    if (stopFd_ >= 0) ::close(stopFd_);
}

// Opens the user bus, publishes the vtable at the well-known path and takes the name. On any
// failure the bus is closed, no thread is started and stopFd_ stays -1.
bool NotificationListener::start(std::string& error) {
    sd_bus* bus = nullptr;
    int r = sd_bus_open_user(&bus);
    if (r < 0) {
        error = std::string("no session bus: ") + std::strerror(-r);
        return false;
    }
    r = sd_bus_add_object_vtable(bus, nullptr, "/org/freedesktop/Notifications",
                                 "org.freedesktop.Notifications", kVtable, this);
    if (r >= 0) r = sd_bus_request_name(bus, "org.freedesktop.Notifications", 0);
    if (r < 0) {
        error = std::string("cannot serve notifications: ") + std::strerror(-r);
        sd_bus_flush_close_unref(bus);
        return false;
    }
    // The loop polls this fd next to the bus, so the destructor's write of 1 ends it.
    stopFd_ = ::eventfd(0, EFD_CLOEXEC);
    thread_ = std::thread([this, bus] {
        for (;;) {
            // Drains every queued message before sleeping in poll: sd_bus_process handles one at a
            // time and returns >0 while there may be more.
            while (sd_bus_process(bus, nullptr) > 0) {
            }
            // The events are asked for again each round, since what the bus waits for changes as
            // it processes.
            pollfd fds[] = {{sd_bus_get_fd(bus), static_cast<short>(sd_bus_get_events(bus)), 0},
                            {stopFd_, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0 && errno != EINTR) break;
            if (fds[1].revents & POLLIN) break;
        }
        // The bus belongs to the thread from here on and is closed only here.
        sd_bus_flush_close_unref(bus);
    });
    return true;
}

std::vector<ReceivedNotification> NotificationListener::received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

// Checks received() every 20 ms. Each round works on a copy, so the lock is not held while
// searching and the callbacks are never kept waiting.
bool NotificationListener::waitForBody(const std::string& text,
                                       std::chrono::milliseconds timeout) const {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        for (const ReceivedNotification& n : received())
            if (n.body.find(text) != std::string::npos) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace velmora::test
