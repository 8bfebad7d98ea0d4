/* xwin.c - the X window look-ups the end-to-end tests need, by a window's exact name:
 *   xwin find NAME       prints the id of each viewable window so named, exit 1 if none
 *   xwin geometry NAME   prints "X Y WIDTH HEIGHT" of its inside, in root coordinates
 *   xwin close NAME      asks it to close as a window manager's close button does
 *                        (a WM_DELETE_WINDOW client message)
 *   xwin activate NAME   gives it the input focus as a window manager does: sets the focus
 *                        and sends WM_TAKE_FOCUS (Wine activates a window on that message)
 *   xwin hold NAME       makes a 150 x 150 window so named at (860, 40), gives it the input
 *                        focus, prints "ready" and keeps it until standard input ends
 *   xwin watch PREFIX    waits for a window (viewable or not) whose name starts with PREFIX,
 *                        prints its name, then each new name it is given, one a line, until
 *                        standard input ends or the window goes: every change the X server
 *                        reports, however short-lived (names as _NET_WM_NAME has them, UTF-8)
 *   xwin wm NAME         runs a window manager so named that maps and places windows as asked
 *                        but gives none the focus and refuses applications' requests for it
 *                        (_NET_ACTIVE_WINDOW), as a strict focus-stealing prevention does;
 *                        prints "ready" once it manages the screen, ends with standard input */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <string.h>
#include <sys/select.h>
#include <unistd.h>

enum { maxFound = 64 };

static int viewable(Display* display, Window window) {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, window, &attributes) &&
           attributes.map_state == IsViewable;
}

static int nameIs(Display* display, Window window, const char* name) {
    int same = 0;
    char* windowName = NULL;
    if (XFetchName(display, window, &windowName) && windowName != NULL) {
        same = strcmp(windowName, name) == 0;
        XFree(windowName);
        return same;
    }
    XTextProperty property;
    if (XGetWMName(display, window, &property) && property.value != NULL) {
        same = strcmp((const char*)property.value, name) == 0;
        XFree(property.value);
    }
    return same;
}

static void findAll(Display* display, Window window, const char* name, Window* found,
                    int* count) {
    if (*count < maxFound && nameIs(display, window, name) && viewable(display, window)) {
        found[(*count)++] = window;
    }
    Window root, parent, *children = NULL;
    unsigned int childCount = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &childCount)) {
        for (unsigned int i = 0; i < childCount; ++i) {
            findAll(display, children[i], name, found, count);
        }
        if (children != NULL) {
            XFree(children);
        }
    }
}

/* A WM_PROTOCOLS client message, as a window manager sends it. */
static void sendProtocol(Display* display, Window window, const char* protocol) {
    XEvent event;
    memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)XInternAtom(display, protocol, False);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
}

/* Another application's window that takes the focus from the viewer, as a user's click on
 * it would. */
static int hold(Display* display, const char* name) {
    Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 860, 40, 150, 150,
                                        0, 0, WhitePixel(display, DefaultScreen(display)));
    XStoreName(display, window, name);
    XSelectInput(display, window, StructureNotifyMask);
    XMapRaised(display, window);
    XEvent event;
    do {
        XNextEvent(display, &event);
    } while (event.type != MapNotify);
    XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
    XSync(display, False);
    printf("ready\n");
    fflush(stdout);
    while (getchar() != EOF) {
    }
    XDestroyWindow(display, window);
    XSync(display, False);
    return 0;
}

/* Any window in the tree may be destroyed between the query that listed it and the next
 * request about it (a dismissed box, another client's window): Xlib's default handler would
 * end the look-up on that BadWindow as if nothing were found. Such a window is just not one. */
static int skipVanishedWindows(Display* display, XErrorEvent* error) {
    if (error->error_code == BadWindow) {
        return 0;
    }
    char text[256];
    XGetErrorText(display, error->error_code, text, sizeof text);
    fprintf(stderr, "xwin: X error: %s (request %d)\n", text, error->request_code);
    return 0;
}

/* The window's UTF-8 name into name[0..size), "" when it has none. */
static void utf8Name(Display* display, Window window, char* name, size_t size) {
    Atom wmName = XInternAtom(display, "_NET_WM_NAME", False);
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* value = NULL;
    name[0] = '\0';
    if (XGetWindowProperty(display, window, wmName, 0, 256, False, utf8, &type, &format, &count,
                           &after, &value) == Success && value != NULL) {
        if (type == utf8 && format == 8) {
            snprintf(name, size, "%.*s", (int)count, (const char*)value);
        }
        XFree(value);
    }
}

/* The first window below `window` whose name starts with prefix, or None. */
static Window findTitled(Display* display, Window window, const char* prefix) {
    char name[1024];
    utf8Name(display, window, name, sizeof name);
    if (name[0] != '\0' && strncmp(name, prefix, strlen(prefix)) == 0) {
        return window;
    }
    Window found = None;
    Window root, parent, *children = NULL;
    unsigned int childCount = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &childCount)) {
        for (unsigned int i = 0; i < childCount && found == None; ++i) {
            found = findTitled(display, children[i], prefix);
        }
        if (children != NULL) {
            XFree(children);
        }
    }
    return found;
}

static int windowGone = 0;
static Window watched = None;

/* An error about the watched window means it went. Any other window may vanish during the
   search's walk of the tree (a box dismissed, another test's window closing): that is no end
   of the watch. */
static int noteWindowGone(Display* display, XErrorEvent* error) {
    (void)display;
    if (watched != None && error->resourceid == watched) {
        windowGone = 1;
    }
    return 0;
}

static int watch(Display* display, const char* prefix) {
    XSetErrorHandler(noteWindowGone);
    Window window = None;
    for (int tries = 0; tries < 6000 && window == None; ++tries) {
        window = findTitled(display, DefaultRootWindow(display), prefix);
        if (window == None) {
            usleep(10000);
        }
    }
    if (window == None) {
        return 1;
    }
    watched = window;
    Atom wmName = XInternAtom(display, "_NET_WM_NAME", False);
    XSelectInput(display, window, PropertyChangeMask | StructureNotifyMask);
    char last[1024] = "";
    char name[1024];
    /* Read after the selection: no change can fall between the two. */
    utf8Name(display, window, last, sizeof last);
    printf("%s\n", last);
    fflush(stdout);
    const int xfd = ConnectionNumber(display);
    while (!windowGone) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == DestroyNotify) {
                return 0;
            }
            if (event.type == PropertyNotify && event.xproperty.atom == wmName) {
                utf8Name(display, window, name, sizeof name);
                if (strcmp(name, last) != 0) {
                    snprintf(last, sizeof last, "%s", name);
                    printf("%s\n", last);
                    fflush(stdout);
                }
            }
        }
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(xfd, &readable);
        FD_SET(STDIN_FILENO, &readable);
        if (select(xfd + 1, &readable, NULL, NULL, NULL) < 0) {
            return 1;
        }
        if (FD_ISSET(STDIN_FILENO, &readable)) {
            char buffer[64];
            if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
                return 0;
            }
        }
    }
    return 0;
}

static int otherManager = 0;

static int noteOtherManager(Display* display, XErrorEvent* error) {
    (void)display;
    (void)error;
    otherManager = 1;
    return 0;
}

/* Says it is an EWMH window manager, as clients look for one: the root's
 * _NET_SUPPORTING_WM_CHECK names a window whose own property names itself. */
static void announce(Display* display, Window root, const char* name) {
    Window check = XCreateSimpleWindow(display, root, -10, -10, 1, 1, 0, 0, 0);
    Atom supporting = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    Atom wmName = XInternAtom(display, "_NET_WM_NAME", False);
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom supported = XInternAtom(display, "_NET_SUPPORTED", False);
    Atom features[] = {XInternAtom(display, "_NET_ACTIVE_WINDOW", False),
                       XInternAtom(display, "_NET_FRAME_EXTENTS", False), supporting};
    XChangeProperty(display, check, supporting, XA_WINDOW, 32, PropModeReplace,
                    (unsigned char*)&check, 1);
    XChangeProperty(display, check, wmName, utf8, 8, PropModeReplace, (unsigned char*)name,
                    (int)strlen(name));
    XChangeProperty(display, root, supporting, XA_WINDOW, 32, PropModeReplace,
                    (unsigned char*)&check, 1);
    XChangeProperty(display, root, supported, XA_ATOM, 32, PropModeReplace,
                    (unsigned char*)features, 3);
}

static int manage(Display* display, const char* name) {
    Window root = DefaultRootWindow(display);
    XSetErrorHandler(noteOtherManager);
    XSelectInput(display, root, SubstructureRedirectMask | SubstructureNotifyMask);
    XSync(display, False);
    if (otherManager) {
        fprintf(stderr, "xwin: another window manager runs\n");
        return 1;
    }
    announce(display, root, name);
    Atom frameExtents = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
    XSync(display, False);
    printf("ready\n");
    fflush(stdout);
    const int xfd = ConnectionNumber(display);
    for (;;) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapRequest) {
                /* No frame: the client area is the whole window. */
                long extents[4] = {0, 0, 0, 0};
                XChangeProperty(display, event.xmaprequest.window, frameExtents, XA_CARDINAL, 32,
                                PropModeReplace, (unsigned char*)extents, 4);
                XMapWindow(display, event.xmaprequest.window);
            } else if (event.type == ConfigureRequest) {
                XWindowChanges changes;
                changes.x = event.xconfigurerequest.x;
                changes.y = event.xconfigurerequest.y;
                changes.width = event.xconfigurerequest.width;
                changes.height = event.xconfigurerequest.height;
                changes.border_width = event.xconfigurerequest.border_width;
                changes.sibling = event.xconfigurerequest.above;
                changes.stack_mode = event.xconfigurerequest.detail;
                XConfigureWindow(display, event.xconfigurerequest.window,
                                 (unsigned int)event.xconfigurerequest.value_mask, &changes);
            }
            /* A _NET_ACTIVE_WINDOW request, and everything else, is left unanswered. */
        }
        XFlush(display);
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(xfd, &readable);
        FD_SET(STDIN_FILENO, &readable);
        if (select(xfd + 1, &readable, NULL, NULL, NULL) < 0) {
            return 1;
        }
        if (FD_ISSET(STDIN_FILENO, &readable)) {
            char buffer[64];
            if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
                return 0;
            }
        }
    }
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: xwin find|geometry|close|activate|watch|hold|wm WINDOW-NAME\n");
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "xwin: cannot open display\n");
        return 2;
    }
    if (strcmp(argv[1], "watch") == 0) {
        const int status = watch(display, argv[2]);
        XCloseDisplay(display);
        return status;
    }
    if (strcmp(argv[1], "hold") == 0 || strcmp(argv[1], "wm") == 0) {
        const int status =
            strcmp(argv[1], "hold") == 0 ? hold(display, argv[2]) : manage(display, argv[2]);
        XCloseDisplay(display);
        return status;
    }
    XSetErrorHandler(skipVanishedWindows);
    Window found[maxFound];
    int count = 0;
    findAll(display, DefaultRootWindow(display), argv[2], found, &count);
    int status = count > 0 ? 0 : 1;
    if (strcmp(argv[1], "find") == 0) {
        for (int i = 0; i < count; ++i) {
            printf("%lu\n", (unsigned long)found[i]);
        }
    } else if (count > 0 && strcmp(argv[1], "geometry") == 0) {
        XWindowAttributes attributes;
        Window child;
        int x = 0, y = 0;
        if (XGetWindowAttributes(display, found[0], &attributes) &&
            XTranslateCoordinates(display, found[0], DefaultRootWindow(display), 0, 0, &x, &y,
                                  &child)) {
            printf("%d %d %d %d\n", x, y, attributes.width, attributes.height);
        } else {
            status = 1;
        }
    } else if (count > 0 && strcmp(argv[1], "close") == 0) {
        sendProtocol(display, found[0], "WM_DELETE_WINDOW");
    } else if (count > 0 && strcmp(argv[1], "activate") == 0) {
        XSetInputFocus(display, found[0], RevertToPointerRoot, CurrentTime);
        sendProtocol(display, found[0], "WM_TAKE_FOCUS");
    } else if (count > 0) {
        fprintf(stderr, "xwin: unknown command '%s'\n", argv[1]);
        status = 2;
    }
    XFlush(display);
    XCloseDisplay(display);
    return status;
}
