/* xwin.c - the X window look-ups the end-to-end tests need, by a window's exact name:
 *   xwin find NAME       prints the id of each viewable window so named, exit 1 if none
 *   xwin geometry NAME   prints "X Y WIDTH HEIGHT" of its inside, in root coordinates
 *   xwin close NAME      asks it to close as a window manager's close button does
 *                        (a WM_DELETE_WINDOW client message)
 *   xwin activate NAME   gives it the input focus as a window manager does: sets the focus
 *                        and sends WM_TAKE_FOCUS (Wine activates a window on that message)
 *   xwin hold NAME       makes a 150 x 150 window so named at (860, 40), gives it the input
 *                        focus, prints "ready" and keeps it until standard input ends */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <string.h>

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

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: xwin find|geometry|close|activate|hold WINDOW-NAME\n");
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "xwin: cannot open display\n");
        return 2;
    }
    if (strcmp(argv[1], "hold") == 0) {
        const int status = hold(display, argv[2]);
        XCloseDisplay(display);
        return status;
    }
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
        XGetWindowAttributes(display, found[0], &attributes);
        XTranslateCoordinates(display, found[0], DefaultRootWindow(display), 0, 0, &x, &y,
                              &child);
        printf("%d %d %d %d\n", x, y, attributes.width, attributes.height);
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
