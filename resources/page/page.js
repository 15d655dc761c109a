// The page of Brindlo's window. It starts out saying that the extension's state is not known, and
// the application calls show() once it knows. The one button asks the application, through the
// script message handler "controller", to open Safari's extension settings (and quit).
//
// What the page shows, for tests and automation, on <body>:
//   data-state  = "unknown" (no show() yet) | "on" | "off"
//   data-system = "unknown" (no show() yet) | "settings" (macOS 13 and later) | "preferences"
"use strict";

// Shows the extension's state; each call replaces what an earlier one showed.
// Safari names its settings window "Settings" from macOS 13 on, "Preferences" before.
function show(enabled, useSettingsInsteadOfPreferences) {
    const windowName = useSettingsInsteadOfPreferences ? "Settings" : "Preferences";

    document.body.dataset.state = enabled ? "on" : "off";
    document.body.dataset.system = useSettingsInsteadOfPreferences ? "settings" : "preferences";

    document.getElementById("state").textContent =
        enabled ? "Brindlo’s Safari extension is on." : "Brindlo’s Safari extension is off.";
    document.getElementById("where").textContent =
        `You can turn it ${enabled ? "off" : "on"} in Safari ${windowName} > Extensions.`;
    document.getElementById("open-preferences").textContent = `Quit and Open Safari ${windowName}…`;
}

// Outside the application (the page opened on its own) there is no handler to ask.
function requestExtensionSettings() {
    const controller = window.webkit?.messageHandlers?.controller;
    if (controller) controller.postMessage("open-preferences");
}

document.getElementById("open-preferences").addEventListener("click", requestExtensionSettings);
