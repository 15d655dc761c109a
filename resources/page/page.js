// The page of Brindlo's window. Until the application calls show(), it says only what stays true
// if no answer ever comes. The one button asks the application, through the script message
// handler "controller", to open Safari's extension settings (and quit); the page then says that
// the request has gone, and the button can be pressed again.
//
// What the page shows, for tests and automation, on <body>:
//   data-state   = "unknown" (no show() yet) | "on" | "off"
//   data-system  = "unknown" (no show() yet) | "settings" (macOS 13 and later) | "preferences"
//   data-request = "none" | "sent" (the button has been pressed)
"use strict";

const page = {
    button: document.getElementById("open-preferences"),
    sentence: document.getElementById("state-sentence"),
    detail: document.getElementById("state-detail"),
    where: document.getElementById("where"),
    request: document.getElementById("request"),
};

// Safari names its settings window "Settings" from macOS 13 on, "Preferences" before; until
// show() is called the page does not know which.
function settingsWindowName() {
    const system = document.body.dataset.system;
    return system === "settings" ? "Settings" : system === "preferences" ? "Preferences" : null;
}

function describeRequest() {
    const name = settingsWindowName();
    page.request.textContent = `Asked Safari to open ${name ? `its ${name}` : "its extension settings"}.` +
        " Brindlo quits once Safari answers.";
}

// Shows the extension's state; each call replaces what an earlier one showed.
function show(enabled, useSettingsInsteadOfPreferences) {
    document.body.dataset.state = enabled ? "on" : "off";
    document.body.dataset.system = useSettingsInsteadOfPreferences ? "settings" : "preferences";
    const windowName = settingsWindowName();

    page.sentence.textContent = `Brindlo’s Safari extension is ${enabled ? "on" : "off"}.`;
    page.detail.textContent = enabled ? "There’s nothing more to do." : "";
    page.detail.hidden = !enabled;
    page.where.textContent = `You can turn it ${enabled ? "off" : "on"} in Safari ${windowName} > Extensions.`;
    page.button.textContent = `Quit and Open Safari ${windowName}…`;
    if (document.body.dataset.request === "sent") describeRequest();
}

// Outside the application (the page opened on its own) there is no handler to ask.
function requestExtensionSettings() {
    const controller = window.webkit?.messageHandlers?.controller;
    if (!controller) return;
    controller.postMessage("open-preferences");
    document.body.dataset.request = "sent";
    describeRequest();
    page.request.hidden = false;
}

// Tab and Shift+Tab go round the page's controls and never out of the page: the window has
// nothing else to take the focus, and focus that left the page could not come back by keyboard.
// (The engine reports Shift+Tab's key as "Unidentified"; its key code is Tab's all the same.)
function keepFocusInPage(event) {
    const tab = event.key === "Tab" || event.keyCode === 9;
    if (!tab || event.altKey || event.ctrlKey || event.metaKey) return;
    const controls = [...document.querySelectorAll("button:not([disabled])")];
    if (controls.length === 0) return;
    const first = controls[0];
    const last = controls[controls.length - 1];
    const leaving = event.shiftKey ? document.activeElement === first : document.activeElement === last;
    if (!leaving) return;
    event.preventDefault();
    (event.shiftKey ? last : first).focus();
}

page.button.addEventListener("click", requestExtensionSettings);
document.addEventListener("keydown", keepFocusInPage);
page.button.focus();  // Return or Space alone asks for the settings
