// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
//
// Loaded into KWin by a running marumi2: tells it where the pointer is, and
// where its window's frame is, both in KWin's coordinates. Nothing else
// leaves KWin, and only while that mascot runs.
//
// A mouse reports hundreds of moves a second; the mascot draws 8 pictures a
// second. So the first move after a quiet spell starts a timer of one tick,
// and only its end calls the mascot, with where the pointer is then. While
// the pointer rests, nothing runs. The mascot's program fills in the
// values in capitals before loading this.

var busName = "BUS_NAME";
var mascotPid = MASCOT_PID;
var mascotWindowId = MASCOT_WINDOW;
var mascotRole = "MASCOT_ROLE";
var pluginName = "PLUGIN_NAME";

// Plasma 6 names them windows, Plasma 5 clients.
function allWindows() {
    return workspace.windowList ? workspace.windowList() : workspace.clientList();
}

// The mascot's own window, not its menu or dialogs, which share its process:
// Plasma 5 tells a window's X number; Plasma 6 does not (it reads undefined),
// but tells the role the mascot gives its window alone.
function isMascot(window) {
    if (window.pid !== mascotPid)
        return false;
    if (window.windowId !== undefined && window.windowId !== 0)
        return window.windowId === mascotWindowId;
    return String(window.windowRole) === mascotRole;
}

function mascotWindow() {
    var windows = allWindows();
    for (var i = 0; i < windows.length; ++i) {
        if (isMascot(windows[i]))
            return windows[i];
    }
    return null;
}

// The mascot asks for every workspace at map time, which KWin 6 may leave
// unanswered; a script's word it follows.
function onEveryDesktop(window) {
    if (window && !window.onAllDesktops)
        window.onAllDesktops = true;
}

function tell() {
    var pointer = workspace.cursorPos;
    var window = mascotWindow();
    onEveryDesktop(window);
    var frame = window ? window.frameGeometry : {x: 0, y: 0, width: 0, height: 0};
    callDBus(busName, "/org/marumi2/Pointer", "org.marumi2.Pointer", "Moved",
             Math.round(pointer.x), Math.round(pointer.y),
             Math.round(frame.x), Math.round(frame.y),
             Math.round(frame.width), Math.round(frame.height));
}

var tick = new QTimer();
tick.singleShot = true;
tick.interval = 125;
tick.timeout.connect(tell);

workspace.cursorPosChanged.connect(function () {
    if (!tick.active)
        tick.start();
});

// A mascot that ended without unloading us (killed, or its display gone)
// takes its window along: then nobody is left to tell.
var removed = workspace.windowRemoved || workspace.clientRemoved;
removed.connect(function (window) {
    if (isMascot(window)) {
        tick.stop();
        callDBus("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "unloadScript", pluginName);
    }
});

// Where the pointer is now, without waiting for a move.
tell();
