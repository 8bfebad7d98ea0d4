"""test_tiles_http.py - tiles= at an http:// address, on the real program, against a stock nginx
that each test starts on a free 127.0.0.1 port with a configuration of its own and stops: the
settled picture equals the local folder's; the server stopped and started again mid-flight, and
down at the start; a missing, a truncated and a too large tile, a 500 and a redirect; a slow
server; an https server whose certificate no system store holds.
"""

import os
import shutil
import socket
import subprocess
import unittest

from harness import TITLE, ViewerTestCase, census, differing, hold_for, wait_until
from test_tiles import make_pyramid_scene

# Low over the middle of the map, looking across it: the view asks for level 0 and 1 tiles
# from its first frame, without a key pressed.
LOW_START = "start=200,120,200,600,40,600"
NGINX = shutil.which("nginx") or ("/usr/sbin/nginx" if os.path.exists("/usr/sbin/nginx") else None)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Nginx:
    """Debian's nginx serving `root` on 127.0.0.1:port in one process (master_process off, so
    that it runs as whoever starts it, root or not), its access log one line a request: the
    path and the status."""

    def __init__(self, folder, root, port, rules="", ssl=False):
        self.folder = folder
        self.port = port
        os.makedirs(os.path.join(folder, "temp"), exist_ok=True)
        self.conf = os.path.join(folder, "nginx.conf")
        self.access = os.path.join(folder, "access.log")
        with open(self.conf, "w") as f:
            f.write("""daemon off;
master_process off;
pid {d}/nginx.pid;
error_log {d}/error.log;
events {{ worker_connections 64; }}
http {{
    log_format plain '$request_uri $status';
    access_log {d}/access.log plain;
    client_body_temp_path {d}/temp; proxy_temp_path {d}/temp; fastcgi_temp_path {d}/temp;
    uwsgi_temp_path {d}/temp; scgi_temp_path {d}/temp;
    types {{ image/png png; image/jpeg jpg; text/plain txt; }}
    default_type application/octet-stream;
    gzip on;
    gzip_types text/plain application/octet-stream;
    server {{
        listen 127.0.0.1:{port}{ssl};
        root {root};
        {rules}
    }}
}}
""".format(d=folder, port=port, root=root, rules=rules, ssl=" ssl" if ssl else ""))
        self.process = None

    def start(self):
        self.process = subprocess.Popen(
            [NGINX, "-p", self.folder, "-c", self.conf, "-e", os.path.join(self.folder, "error.log")],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        def listening():
            if self.process.poll() is not None:
                return "exited"
            with socket.socket() as s:
                return "up" if s.connect_ex(("127.0.0.1", self.port)) == 0 else None

        state = wait_until(listening, 10)
        if state != "up":
            with open(os.path.join(self.folder, "error.log")) as f:
                raise AssertionError("nginx did not start: " + f.read())

    def stop(self):
        if self.process is not None and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(10)
        self.process = None

    def requests(self):
        """(path, status) of every request answered so far."""
        if not os.path.exists(self.access):
            return []
        with open(self.access) as f:
            return [tuple(line.split()) for line in f if line.strip()]


class TilesOverHttp(ViewerTestCase):

    def setUp(self):
        super().setUp()
        if not NGINX:
            raise unittest.SkipTest("nginx is not installed (scripts/install-deps.sh)")
        make_pyramid_scene(self)
        self.port = free_port()
        self.servers = []
        # The disk cache of this test alone (the Windows program's is in the test's own Wine
        # prefix).
        self.cache_env = {"XDG_CACHE_HOME": os.path.join(self.workdir, "cache"),
                          "no_proxy": "127.0.0.1", "NO_PROXY": "127.0.0.1"}

    def tearDown(self):
        for server in self.servers:
            server.stop()
        super().tearDown()

    def server(self, rules="", ssl=False):
        server = Nginx(os.path.join(self.workdir, "nginx"), self.scene, self.port, rules, ssl)
        self.servers.append(server)
        return server

    def write_scene(self, name, tiles, start=None):
        with open(os.path.join(self.scene, "scene.txt")) as f:
            words = f.read().split()
        words = [("tiles=" + tiles) if w.startswith("tiles=") else w for w in words]
        if start:
            words = [start if w.startswith("start=") else w for w in words]
        with open(os.path.join(self.scene, name), "w") as f:
            f.write(" ".join(words) + "\n")
        return os.path.join("pyramid", name)

    def url(self):
        return "http://127.0.0.1:%d/tiles" % self.port

    def landscape(self, keep_as=None):
        self.wait_window()
        client = self.geometry()
        shot = self.settled_screenshot(lambda s: census(s, client, self.colours).textured > 0.2,
                                       keep_as=keep_as, timeout=60)
        return census(shot, client, self.colours).textured

    def view(self):
        """The upper two thirds of the client: the frame-rate text below changes on its own."""
        x, y, w, h = self.geometry()
        return (x, y, w, h * 2 // 3)

    def settled(self, view):
        """A picture that stayed the same for two seconds."""
        shots = []

        def same():
            shots.append(self.screenshot())
            return len(shots) > 4 and all(differing(s, shots[-1], view) == 0 for s in shots[-5:])

        self.assertTrue(wait_until(same, 90, step=0.5), "the picture did not settle")
        return shots[-1]

    def lines_with(self, text):
        return [line for line in self.printed() if text in line]

    def close_and_exit(self):
        self.close()
        self.assertEqual(self.exit_code(), 0)

    def test_the_settled_picture_equals_the_local_folders(self):
        local = self.write_scene("local.txt", "tiles", LOW_START)
        remote = self.write_scene("http.txt", self.url(), LOW_START)
        server = self.server()
        server.start()
        self.start(local, env=self.cache_env)
        self.landscape()
        view = self.view()
        expected = self.settled(view)
        self.close_and_exit()
        self.assertEqual(self.printed(), [])

        self.start(remote, env=self.cache_env)
        self.landscape("tiles-http")
        shot = wait_until(lambda: (lambda s: s if differing(expected, s, view) == 0 else None)(
            self.screenshot()), 90, step=0.5)
        self.assertIsNotNone(shot, "the picture over HTTP never equals the local folder's")
        self.close_and_exit()
        self.assertEqual(self.printed(), [])
        got = server.requests()
        self.assertIn(("/tiles/tiles.txt", "200"), got)
        self.assertTrue(any(p.startswith("/tiles/heights/0/") for p, s in got), got)

    def test_the_server_stopped_and_started_mid_flight(self):
        scene = self.write_scene("http.txt", self.url())
        server = self.server()
        server.start()
        self.start(scene, env=self.cache_env)
        self.landscape()
        server.stop()
        self.xdotool("search", "--name", "^%s$" % TITLE, "windowfocus", "--sync")
        self.hold("w", 3)
        gone = wait_until(lambda: self.lines_with("cannot be reached"), 30)
        self.assertEqual(len(gone), 1, self.printed())
        self.assertIn("the flight goes on at the detail held", gone[0])
        self.assertGreater(self.landscape("tiles-http-gone"), 0.2)
        server.start()
        back = wait_until(lambda: self.lines_with("answers again"), 60)
        self.assertEqual(len(back), 1, self.printed())
        self.close_and_exit()
        self.assertEqual(len(self.printed()), 2, self.printed())

    def test_a_server_down_at_the_start_draws_the_overview_until_it_answers(self):
        scene = self.write_scene("http.txt", self.url())
        self.start(scene, env=self.cache_env)
        self.assertGreater(self.landscape("tiles-http-down"), 0.2)
        down = wait_until(lambda: self.lines_with("cannot be reached"), 30)
        self.assertEqual(len(down), 1, self.printed())
        self.assertIn("drawing the overview, trying again", down[0])
        self.server().start()
        up = wait_until(lambda: self.lines_with("the server answers; drawing the pyramid"), 60)
        self.assertEqual(len(up), 1, self.printed())
        self.assertGreater(self.landscape(), 0.2)
        self.close_and_exit()
        self.assertEqual(len(self.printed()), 2, self.printed())

    def test_each_fault_of_a_tile_is_one_line_and_the_rest_is_drawn(self):
        tiles = os.path.join(self.scene, "tiles")
        missing = "heights/1/1/1.png"
        truncated = "heights/1/1/2.png"
        failing = "heights/1/2/1.png"
        moved = "heights/1/2/2.png"
        large = "heights/1/3/2.png"
        os.remove(os.path.join(tiles, missing))
        with open(os.path.join(tiles, truncated), "rb") as f:
            whole = f.read()
        with open(os.path.join(tiles, truncated), "wb") as f:
            f.write(whole[:len(whole) // 2])
        with open(os.path.join(tiles, large), "wb") as f:
            f.write(b"\x89PNG" + bytes(5 << 20))
        rules = """
        location = /tiles/{failing} {{ return 500; }}
        location = /tiles/{moved} {{ return 302 /moved/{moved}; }}
        location /moved/ {{ alias {tiles}/; }}
        """.format(failing=failing, moved=moved, tiles=tiles)
        server = self.server(rules)
        server.start()
        scene = self.write_scene("http.txt", self.url(), LOW_START)
        self.start(scene, env=self.cache_env)
        self.assertGreater(self.landscape("tiles-http-faults"), 0.2)
        expected = {
            missing: "not on the server (HTTP status 404)",
            truncated: "fetched twice",
            failing: "HTTP status 500",
            large: "longer than the 4194304 bytes it may hold; cut off",
        }

        def all_said():
            printed = self.printed()
            return all(any(p in l for l in printed) for p in expected)
        self.assertTrue(wait_until(all_said, 60), self.printed())
        # Asked for again no more: two seconds on, the lines and the requests are the same.
        hold_for(2)
        self.close_and_exit()
        printed = self.printed()
        self.assertEqual(len(printed), len(expected), printed)
        for path, said in expected.items():
            line = [l for l in printed if path in l]
            self.assertEqual(len(line), 1, printed)
            self.assertIn(said, line[0])
            self.assertIn("its area stays drawn from a coarser tile", line[0])
        got = server.requests()
        count = lambda path: sum(1 for p, s in got if p == "/tiles/" + path)
        self.assertEqual(count(truncated), 2, "a tile that does not decode is fetched once more")
        for path in (missing, failing, large):
            self.assertEqual(count(path), 1, path)
        self.assertIn(("/tiles/" + moved, "302"), got)
        self.assertIn(("/moved/" + moved, "200"), got)

    def test_a_slow_server_keeps_the_viewer_drawing_and_closing_at_once(self):
        server = self.server("limit_rate 200k;")
        server.start()
        scene = self.write_scene("http.txt", self.url(), LOW_START)
        self.start(scene, env=self.cache_env)
        self.assertGreater(self.landscape(), 0.2)
        # Tiles are still on their way at this rate: the close ends their requests.
        self.close()
        self.assertEqual(self.exit_code(10), 0)
        self.assertEqual(self.printed(), [])

    def test_an_https_server_whose_certificate_is_not_trusted_is_refused(self):
        # A certificate of the test's own, which no system store holds.
        key = os.path.join(self.workdir, "key.pem")
        certificate = os.path.join(self.workdir, "certificate.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                        key, "-out", certificate, "-days", "2", "-subj", "/CN=127.0.0.1",
                        "-addext", "subjectAltName=IP:127.0.0.1"],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        server = self.server("ssl_certificate %s; ssl_certificate_key %s;" % (certificate, key),
                             ssl=True)
        server.start()
        scene = self.write_scene("https.txt", "https://127.0.0.1:%d/tiles" % self.port)
        self.start(scene, env=self.cache_env)
        self.assertGreater(self.landscape("tiles-https-untrusted"), 0.2)
        said = wait_until(lambda: self.lines_with("tile pyramid"), 30)
        self.close_and_exit()
        self.assertEqual(len(self.printed()), 1, self.printed())
        self.assertIn("tiles.txt: ", said[0])
        self.assertIn("; drawing the overview instead", said[0])
        self.assertNotIn(("/tiles/tiles.txt", "200"), server.requests())
