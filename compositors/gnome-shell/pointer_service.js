// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
//
// What the extension does, in either form of extension (see extension-imports.js.in and extension-module.js.in).
// It tells a running marumi2 where the pointer is and where the mascot's
// window frame is, in the shell's coordinates, on the shell's own bus
// connection: nothing else, to nobody else, and only while a mascot watches.
//
// The mascot calls Watch, then Read when it draws. After each Read, the
// pointer's next move sends that mascot one Moved signal, and nothing more
// until it reads again: a mouse reports hundreds of moves a second, the
// mascot draws at most eight pictures. The shell's cursor is listened to
// only while a mascot watches, and a mascot's watch ends when its bus name
// goes, however the mascot ended.

const POINTER_PATH = '/org/marumi2/Pointer';
const POINTER_INTERFACE = 'org.marumi2.Pointer';
const POINTER_XML = `<node>
  <interface name="${POINTER_INTERFACE}">
    <method name="Watch">
      <arg type="u" name="pid" direction="in"/>
      <arg type="t" name="window" direction="in"/>
    </method>
    <method name="Unwatch"/>
    <method name="Read">
      <arg type="i" name="x" direction="out"/>
      <arg type="i" name="y" direction="out"/>
      <arg type="i" name="frameX" direction="out"/>
      <arg type="i" name="frameY" direction="out"/>
      <arg type="i" name="frameWidth" direction="out"/>
      <arg type="i" name="frameHeight" direction="out"/>
    </method>
    <property name="Watchers" type="u" access="read"/>
    <signal name="Moved"/>
  </interface>
</node>`;

function cursorTracker() {
    if (global.backend && global.backend.get_cursor_tracker)
        return global.backend.get_cursor_tracker();
    return Meta.CursorTracker.get_for_display(global.display);
}

// The mascot's window: the X window of that number (the shell describes an
// X window by its number); its menu and dialogs are others.
function findWindow(watcher) {
    const number = `0x${watcher.window.toString(16)}`;
    for (const actor of global.get_window_actors()) {
        const window = actor.meta_window;
        const description = window.get_description() || '';
        if (description === number || description.startsWith(`${number} `))
            return window;
    }
    return null;
}

// Whether process `pid` is a marumi2. Only a mascot is told where the
// pointer is: on Wayland other programs of the session are not.
function isMascot(pid) {
    try {
        const [, bytes] = GLib.file_get_contents(`/proc/${pid}/comm`);
        return new TextDecoder().decode(bytes).trim() === 'marumi2';
    } catch (error) {
        return false;
    }
}

class PointerService {
    constructor() {
        this._watchers = new Map();
        this._tracker = null;
        this._movedId = 0;
        this._object = Gio.DBusExportedObject.wrapJSObject(POINTER_XML, this);
    }

    enable() {
        this._object.export(Gio.DBus.session, POINTER_PATH);
    }

    disable() {
        for (const sender of [...this._watchers.keys()])
            this._drop(sender);
        this._object.unexport();
    }

    get Watchers() {
        return this._watchers.size;
    }

    WatchAsync([pid, window], invocation) {
        const sender = invocation.get_sender();
        // The caller's process, as the bus knows it, must be the marumi2 it
        // says it is.
        Gio.DBus.session.call('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus',
            'GetConnectionUnixProcessID', new GLib.Variant('(s)', [sender]), new GLib.VariantType('(u)'),
            Gio.DBusCallFlags.NONE, -1, null, (bus, result) => {
                let senderPid = 0;
                try {
                    [senderPid] = bus.call_finish(result).deepUnpack();
                } catch (error) {
                    senderPid = 0;
                }
                if (senderPid !== pid || !isMascot(pid)) {
                    invocation.return_dbus_error(`${POINTER_INTERFACE}.NotAMascot`,
                        'only a running marumi2 is told where the pointer is');
                    return;
                }
                this._watch(sender, pid, window);
                invocation.return_value(null);
            });
    }

    _watch(sender, pid, window) {
        if (this._watchers.has(sender))
            return;
        const nameId = Gio.bus_watch_name_on_connection(Gio.DBus.session, sender,
            Gio.BusNameWatcherFlags.NONE, null, () => this._drop(sender));
        this._watchers.set(sender, {pid, window, nameId, armed: true});
        this._listen();
    }

    UnwatchAsync(params, invocation) {
        this._drop(invocation.get_sender());
        invocation.return_value(null);
    }

    ReadAsync(params, invocation) {
        const watcher = this._watchers.get(invocation.get_sender());
        if (!watcher) {
            invocation.return_dbus_error(`${POINTER_INTERFACE}.NotWatching`, 'call Watch first');
            return;
        }
        watcher.armed = true;
        const [x, y] = global.get_pointer();
        const window = findWindow(watcher);
        const frame = window ? window.get_frame_rect() : {x: 0, y: 0, width: 0, height: 0};
        invocation.return_value(new GLib.Variant('(iiiiii)',
            [x, y, frame.x, frame.y, frame.width, frame.height]));
    }

    _moved() {
        for (const [sender, watcher] of this._watchers) {
            if (!watcher.armed)
                continue;
            watcher.armed = false;
            Gio.DBus.session.emit_signal(sender, POINTER_PATH, POINTER_INTERFACE, 'Moved', null);
        }
    }

    _listen() {
        if (this._movedId)
            return;
        this._tracker = cursorTracker();
        this._movedId = this._tracker.connect('position-invalidated', () => this._moved());
    }

    _drop(sender) {
        const watcher = this._watchers.get(sender);
        if (!watcher)
            return;
        Gio.bus_unwatch_name(watcher.nameId);
        this._watchers.delete(sender);
        if (this._watchers.size === 0 && this._movedId) {
            this._tracker.disconnect(this._movedId);
            this._movedId = 0;
            this._tracker = null;
        }
    }
}
