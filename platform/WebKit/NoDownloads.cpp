#include "WebKit/NoDownloads.h"

#include <webkit/webkit.h>

namespace NoDownloads {

namespace {

constexpr char kSessionKey[] = "brindlo-no-downloads";  // on a network session: downloads are refused

// A response the view cannot show would become a download: ignore it instead.
gboolean decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    if (webkit_response_policy_decision_is_mime_type_supported(WEBKIT_RESPONSE_POLICY_DECISION(decision))) return FALSE;
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

// Taking the decision leaves the download without a destination, so nothing is written.
gboolean decideDestination(WebKitDownload* download, gchar*, gpointer) {
    webkit_download_cancel(download);
    return TRUE;
}

// A link with the download attribute downloads even when its navigation is allowed.
void downloadStarted(WebKitNetworkSession*, WebKitDownload* download, gpointer) {
    g_signal_connect(download, "decide-destination", G_CALLBACK(decideDestination), nullptr);
    webkit_download_cancel(download);
}

}  // namespace

void refuse(WebKitWebView* view) {
    g_signal_connect(view, "decide-policy", G_CALLBACK(decidePolicy), nullptr);
    WebKitNetworkSession* session = webkit_web_view_get_network_session(view);
    if (!session || g_object_get_data(G_OBJECT(session), kSessionKey)) return;
    g_object_set_data(G_OBJECT(session), kSessionKey, GINT_TO_POINTER(1));
    g_signal_connect(session, "download-started", G_CALLBACK(downloadStarted), nullptr);
}

}  // namespace NoDownloads
