// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
//
// The end-to-end tests' mouse and keyboard on KWin's Wayland session,
// through KWin's fake input (offered only where
// KWIN_WAYLAND_NO_PERMISSION_CHECKS=1). Since KWin 6.7 this is the only
// input that reaches X clients there: XTEST no longer does. Reads one
// command a line from stdin and answers "ok" once KWin has handled it, or
// "error ..." for a command it cannot do; ends at end of input:
//
//   move X Y        the pointer to (X, Y), compositor coordinates
//   by DX DY        the pointer by (DX, DY)
//   button CODE 0|1 a button (Linux input code, BTN_LEFT is 272) up or down
//   key CODE 0|1    a key (Linux input code, KEY_ESC is 1) up or down
//   X Y             the same as move X Y
#include <stdio.h>
#include <string.h>

#include <wayland-client.h>

#include "fake-input-client-protocol.h"

// Keys came with version 4 (KWin 5.24); absolute moves with version 3.
enum { LEAST_VERSION = 3, KEYS_VERSION = 4 };

static struct org_kde_kwin_fake_input *fake_input;
static uint32_t bound_version;

static void global_added(void *data, struct wl_registry *registry, uint32_t name,
                         const char *interface, uint32_t version)
{
    (void)data;
    if (strcmp(interface, org_kde_kwin_fake_input_interface.name) != 0 || version < LEAST_VERSION)
        return;
    bound_version = version < KEYS_VERSION ? version : KEYS_VERSION;
    fake_input = wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, bound_version);
}

static void global_removed(void *data, struct wl_registry *registry, uint32_t name)
{
    (void)data;
    (void)registry;
    (void)name;
}

static const struct wl_registry_listener registry_listener = {global_added, global_removed};

// Sends one command's request; returns NULL, or why it cannot.
static const char *perform(const char *line)
{
    char verb[16];
    double a, b;
    unsigned code, state;
    if (sscanf(line, "%lf %lf", &a, &b) == 2) {
        org_kde_kwin_fake_input_pointer_motion_absolute(fake_input, wl_fixed_from_double(a),
                                                        wl_fixed_from_double(b));
        return NULL;
    }
    if (sscanf(line, "%15s", verb) != 1)
        return "empty command";
    if (strcmp(verb, "move") == 0 && sscanf(line, "%*s %lf %lf", &a, &b) == 2) {
        org_kde_kwin_fake_input_pointer_motion_absolute(fake_input, wl_fixed_from_double(a),
                                                        wl_fixed_from_double(b));
        return NULL;
    }
    if (strcmp(verb, "by") == 0 && sscanf(line, "%*s %lf %lf", &a, &b) == 2) {
        org_kde_kwin_fake_input_pointer_motion(fake_input, wl_fixed_from_double(a), wl_fixed_from_double(b));
        return NULL;
    }
    if (sscanf(line, "%*s %u %u", &code, &state) == 2 && state <= 1) {
        if (strcmp(verb, "button") == 0) {
            org_kde_kwin_fake_input_button(fake_input, code, state);
            return NULL;
        }
        if (strcmp(verb, "key") == 0) {
            if (bound_version < KEYS_VERSION)
                return "this KWin's fake input has no keys (version 4)";
            org_kde_kwin_fake_input_keyboard_key(fake_input, code, state);
            return NULL;
        }
    }
    return "unknown command";
}

int main(void)
{
    struct wl_display *display = wl_display_connect(NULL);
    if (!display) {
        fprintf(stderr, "kwin_fake_pointer: cannot connect to the Wayland display\n");
        return 1;
    }
    struct wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, NULL);
    wl_display_roundtrip(display);
    if (!fake_input) {
        fprintf(stderr, "kwin_fake_pointer: no org_kde_kwin_fake_input (version %d) offered\n",
                LEAST_VERSION);
        return 1;
    }
    org_kde_kwin_fake_input_authenticate(fake_input, "marumi2 tests", "moves the pointer and types");
    wl_display_roundtrip(display);
    printf("ready\n");
    fflush(stdout);
    char line[128];
    while (fgets(line, sizeof line, stdin)) {
        line[strcspn(line, "\n")] = '\0';
        const char *refused = perform(line);
        if (wl_display_roundtrip(display) < 0) {
            fprintf(stderr, "kwin_fake_pointer: the Wayland connection failed\n");
            return 1;
        }
        if (refused)
            printf("error %s: %s\n", refused, line);
        else
            printf("ok\n");
        fflush(stdout);
    }
    wl_display_disconnect(display);
    return 0;
}
