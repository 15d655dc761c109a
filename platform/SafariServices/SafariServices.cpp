/*
 * Traces the browser's extension calls, then forwards each one to whichever ExtensionServices is
 * in place, handing the completion handler over by move.
 */
#include "SafariServices/ExtensionServices.h"
#include "SafariServices/SafariServices.h"
#include "StandIn/Trace.h"

void SFSafariExtensionManager::getStateOfSafariExtensionWithIdentifierCompletionHandler(
    NSString* identifier, SFSafariExtensionStateHandler completionHandler) {
    // Without an identifier or a handler nothing is asked, and no answer ever comes.
    if (!identifier || !completionHandler) return;
    StandIn::trace("state-query", identifier->UTF8String());
    StandIn::extensionServices().getState(Strong<NSString>(identifier), std::move(completionHandler));
}

void SFSafariApplication::showPreferencesForExtensionWithIdentifierCompletionHandler(
    NSString* identifier, SFSafariShowPreferencesHandler completionHandler) {
    // Only the identifier is required here; a null handler is passed on as it is.
    if (!identifier) return;
    StandIn::trace("show-preferences", identifier->UTF8String());
    StandIn::extensionServices().showPreferences(Strong<NSString>(identifier), std::move(completionHandler));
}
