"""test_pointer.py - where the viewer holds the pointer, on windows the screen cannot hold."""

import subprocess

from harness import CONFIG, SCREEN, ViewerTestCase, differing, hold_for, pointer_home, wait_until


def pointer(env):
    result = subprocess.run(["xdotool", "getmouselocation", "--shell"], env=env,
                            capture_output=True, text=True, check=True)
    values = dict(line.split("=", 1) for line in result.stdout.split())
    return int(values["X"]), int(values["Y"])


class WindowLargerThanTheScreen(ViewerTestCase):
    """A window more than twice the screen's size (the Windows program's frame is cut to the
    screen by the system, the SDL program's is not): the pointer can only be held where a warp
    can put it, the middle of the part of the client area on the screen, and then nothing turns
    by itself."""

    def test_pointer_is_held_on_the_screen_and_the_view_stays(self):
        self.write("options.txt", "2400 1600 500 24 0\n")
        subprocess.run(["xdotool", "mousemove", "100", "100"], env=self.env, check=True)
        self.start("scene.txt")
        self.wait_window()
        x, y, w, h = self.geometry()
        home = pointer_home((x, y, w, h))
        self.assertTrue(wait_until(lambda: pointer(self.env) == home, 30),
                        "the pointer was not held at %s but is at %s" % (home, pointer(self.env)))
        # What the screen shows of the client but its left quarter, where the frame-rate text
        # may be (it changes on its own): from the start camera, a part of the grid and the land.
        left, top = max(x, 0), max(y, 0)
        right, bottom = min(x + w, SCREEN[0]), min(y + h, SCREEN[1])
        quarter = (right - left) // 4
        seen = (left + quarter, top, right - left - quarter, bottom - top)
        drawn = wait_until(
            lambda: (lambda s: s if s.count(seen, lambda r, g, b: r or g or b) > 2000 else None)(
                self.screenshot()), 30, step=0.5)
        self.assertTrue(drawn, "nothing was drawn (the viewer: %s)" % self.state())
        hold_for(0.5)
        before = self.screenshot()
        hold_for(0.3)
        after = self.screenshot(keep_as="larger-than-the-screen")
        self.assertEqual(differing(before, after, seen), 0)
        self.assertEqual(pointer(self.env), home)
        self.close()
        self.assertEqual(self.exit_code(), 0)


class FocusUnderAStrictWindowManager(ViewerTestCase):
    """A window manager that gives a new window no focus and refuses an application's request
    for it: the viewer's window takes the keyboard focus itself (SetFocus on the Win32 program,
    SDL_SetWindowInputFocus on the SDL one) and holds the pointer from its first frame. Without a
    window manager SDL gives its window the focus on its own, so only this shows it."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.manager = subprocess.Popen([CONFIG["xwin"], "wm", "strict"], env=cls.env,
                                       stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        if cls.manager.stdout.readline().strip() != "ready":
            cls.manager.kill()
            raise RuntimeError("the window manager did not start")

    @classmethod
    def tearDownClass(cls):
        cls.manager.stdin.close()
        cls.manager.wait(10)
        super().tearDownClass()

    def test_the_new_window_takes_the_focus_and_holds_the_pointer(self):
        self.write("options.txt", "800 600 500 24 0\n")
        subprocess.run(["xdotool", "mousemove", "700", "500"], env=self.env, check=True)
        self.start("scene.txt")
        self.wait_window()
        home = pointer_home(self.geometry())
        self.assertTrue(wait_until(lambda: pointer(self.env) == home, 30),
                        "the pointer was not held at %s but is at %s" % (home, pointer(self.env)))
        self.close()
        self.assertEqual(self.exit_code(), 0)
