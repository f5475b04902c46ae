#pragma once
// Self-releasing holders for the GLib, GObject and WebKit references that the
// host takes: each is released when its holder goes, on every path.
#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <memory>

namespace tessaline::host {

template <auto Release>
struct Releaser {
    template <class T>
    void operator()(T* reference) const {
        Release(reference);
    }
};

template <class T, auto Release>
using Holder = std::unique_ptr<T, Releaser<Release>>;

template <class T>
using GObjectHolder = Holder<T, &g_object_unref>;
using BytesHolder = Holder<GBytes, &g_bytes_unref>;
using UserScriptHolder = Holder<WebKitUserScript, &webkit_user_script_unref>;
using ApplicationInfoHolder = Holder<WebKitApplicationInfo, &webkit_application_info_unref>;
using ScriptReplyHolder = Holder<WebKitScriptMessageReply, &webkit_script_message_reply_unref>;

}  // namespace tessaline::host
