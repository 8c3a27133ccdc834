// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
//
// gjs -m check_extension.js FORM FILE: whether the GNOME Shell extension's
// FORM (imports or module) at FILE parses. Only one GNOME Shell runs on the
// test machine, so the other form is at least parsed here. The shell's own
// modules are not there to link against: a module's failure to find them
// comes after it parsed.
import GLib from 'gi://GLib';
import System from 'system';

const [form, path] = ARGV;
const [, bytes] = GLib.file_get_contents(path);
const text = new TextDecoder().decode(bytes);
let status = 0;
if (form === 'imports') {
    try {
        // A script parses as a function's body.
        new Function(text);
    } catch (error) {
        print(`${path}: ${error}`);
        status = 1;
    }
} else {
    try {
        await import(`file://${path}`);
        print(`${path}: loaded, which a file outside the shell should not`);
        status = 1;
    } catch (error) {
        if (error instanceof SyntaxError) {
            print(`${path}: ${error}`);
            status = 1;
        } else if (!String(error).includes('resource:///org/gnome/shell')) {
            print(`${path}: ${error}`);
            status = 1;
        }
    }
}
System.exit(status);
