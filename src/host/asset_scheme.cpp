/*
 * Serves the page's scheme from the embedded asset table: each request is passed to serve_asset
 * with the page origin, and its status, content type, CORS header and body are copied into a
 * WebKit response built on an in-memory stream. The holders release the local references once the
 * request is finished.
 */
#include "host/asset_scheme.h"

#include <libsoup/soup.h>

#include "host/glib_holders.h"
#include "host_core/asset_serving.h"

namespace tessaline::host {

namespace {

void answer_request(WebKitURISchemeRequest* request, gpointer data) {
    const auto& table = *static_cast<const AssetTable*>(data);
    AssetResponse answer = serve_asset(table, webkit_uri_scheme_request_get_uri(request), kOrigin);

    const gsize size = answer.body.size();
    // g_bytes_new copies the body, so the stream does not depend on `answer` after this function
    // returns.
    const BytesHolder bytes(g_bytes_new(answer.body.data(), size));
    const GObjectHolder<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
    const GObjectHolder<WebKitURISchemeResponse> holder(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
    WebKitURISchemeResponse* response = holder.get();
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), nullptr);
    webkit_uri_scheme_response_set_content_type(response, answer.content_type.c_str());
    // The type goes into the headers as well: module scripts are checked there.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", answer.content_type.c_str());
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", answer.allow_origin.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context, const AssetTable& table) {
    // The table travels as callback data with no destroy function; answer_request only reads it
    // through a const reference.
    webkit_web_context_register_uri_scheme(context, kScheme, &answer_request, const_cast<AssetTable*>(&table), nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
}

}  // namespace tessaline::host
