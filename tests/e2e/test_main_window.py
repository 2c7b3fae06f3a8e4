"""The real client on a virtual display: its main window, the start page, closing to the
tray, starting hidden and ending with the session."""
import json
import os
import stat
import unittest

from harness import Session, compositing_threads, count_pixels, terminate, web_processes
from status_notifier_host import Host, Watcher


class MainWindow(unittest.TestCase):
    def setUp(self):
        self.session = Session()
        self.addCleanup(self.session.close_all)

    def test_window_appears_with_title_and_size_and_start_page_goes_offline(self):
        # Xvfb has no hardware GL: the pages are painted without composited layers.
        client = self.session.start()
        windows = self.session.wait_visible()
        geometry = self.session.geometry(windows[0])
        self.assertEqual((geometry["WIDTH"], geometry["HEIGHT"]), (1360, 880))

        # No internet here: the probe fails and the offline notice with its blue retry
        # button shows below the middle of the window.
        left, top = geometry["X"], geometry["Y"]
        lower_half = (left, top + 440, left + 1360, top + 880)

        def button_pixels():
            image = self.session.screenshot("start_page_offline")
            return count_pixels(image, lower_half, lambda r, g, b: b >= 200 and r <= 140 and g >= 70)

        self.session.until(lambda: button_pixels() > 1500, "the offline notice did not show", step=1.0)
        self.assertIsNone(client.poll())
        # Both windows' pages live in one web process, which composites nothing.
        processes = web_processes(client)
        self.assertEqual(len(processes), 1, processes)
        self.assertEqual(compositing_threads(processes[0]), 0)

    def test_forced_hardware_rendering_composites(self):
        # The check above would pass on a client that never composites: here the same
        # reading sees the compositor that the user's override brings back.
        client = self.session.start(env={"TAVRIN_RENDERING": "hardware"})
        self.session.wait_visible()
        self.session.until(lambda: any(compositing_threads(p) for p in web_processes(client)),
                           "no compositor in the web process")
        self.assertEqual(terminate(client), 0)

    def test_closing_hides_the_window_and_the_process_keeps_running(self):
        # A desktop shell's watcher and host: the client's tray item answers calls on the bus.
        address = self.session.env["DBUS_SESSION_BUS_ADDRESS"]
        watcher = Watcher(address)
        self.addCleanup(watcher.stop)
        host = Host(address)
        self.addCleanup(host.close)
        client = self.session.start()
        self.session.wait_visible()
        item = self.session.until(watcher.registered, "the tray item never registered")[0]
        self.session.close()
        self.session.until(lambda: not self.session.visible_windows(), "the window is still shown after closing it")
        # A call made after the close is answered: the client's loop ran on past it, where
        # watching the process for a while would only make an exit that comes later unlikely.
        self.assertEqual(host.item_properties(item)["Id"], "tavrin", "closing the window ended the process")
        self.assertIsNone(client.poll())
        self.assertEqual(terminate(client), 0)

    def test_second_launch_hands_over_and_brings_the_window_back(self):
        self.hand_over()

    def test_second_launch_hands_over_through_a_runtime_folder_too_deep_for_a_socket_address(self):
        # A socket's address holds at most 107 bytes.
        deep = os.path.join(self.session.home, "r" * 60, "u" * 60)
        os.makedirs(deep, mode=0o700)
        self.session.env["XDG_RUNTIME_DIR"] = deep
        self.hand_over()
        self.assertFalse(os.path.exists(os.path.join(deep, "com.tavrinai.desktop-sic")))

    def hand_over(self):
        client = self.session.start()
        self.session.wait_visible()
        self.session.close()
        self.session.until(lambda: not self.session.visible_windows(), "the window is still shown after closing it")

        second = self.session.run("--hidden", "anything")
        self.assertEqual(second.returncode, 0, second.stderr)
        self.session.until(self.session.visible_windows, "the hidden main window did not come back")
        self.assertEqual(len(self.session.visible_windows()), 1)
        self.assertIsNone(client.poll())
        self.assertEqual(terminate(client), 0)

    def test_first_hidden_start_still_shows_the_window(self):
        # Nothing saved yet: the restored state shows the window even with --hidden.
        client = self.session.start("--hidden")
        self.session.until(self.session.visible_windows, "the main window did not show")
        self.assertEqual(terminate(client), 0)

    def test_hidden_in_the_tray_at_exit_keeps_a_hidden_start_hidden(self):
        client = self.session.start()
        self.session.wait_visible()
        self.session.close()
        self.session.until(lambda: not self.session.visible_windows(), "the window is still shown after closing it")
        # The end of the session saves the state as it is: hidden.
        self.assertEqual(terminate(client), 0)
        with open(self.state_file(), encoding="utf-8") as f:
            text = f.read()
        self.assertFalse(text.endswith("\n"))
        state = json.loads(text)
        self.assertFalse(state["main"]["visible"])
        self.assertEqual((state["main"]["width"], state["main"]["height"]), (1360, 880))
        self.assertNotIn("buddy", state)

        client = self.session.start("--hidden")
        # The companion window comes after the main window in the setup: once it shows, the
        # main window has had its turn.
        self.session.wait_visible("Pemo")
        self.session.stays(lambda: not self.session.visible_windows(), "a hidden start showed the main window",
                           seconds=1.0)
        self.assertIsNone(client.poll())
        self.assertEqual(terminate(client), 0)

        # Without --hidden the window is created visible whatever was saved.
        client = self.session.start()
        self.session.wait_visible()
        self.assertEqual(terminate(client), 0)

    def test_a_saved_size_larger_than_the_screen_is_cut_to_fit_it(self):
        os.makedirs(os.path.dirname(self.state_file()))
        with open(self.state_file(), "w", encoding="utf-8") as f:
            json.dump({"main": {"width": 30000, "height": 30000, "x": 0, "y": 0, "prev_x": 0, "prev_y": 0,
                                "maximized": False, "visible": True, "decorated": True, "fullscreen": False}}, f)
        client = self.session.start()
        window = self.session.wait_visible()[0]

        def fits():
            g = self.session.geometry(window)
            return 0 < g["WIDTH"] <= 1920 and 0 < g["HEIGHT"] <= 1080 and g["X"] >= 0 and g["Y"] >= 0
        self.session.until(fits, "the window is larger than the screen")
        self.assertEqual(terminate(client), 0)

    def test_a_named_pipe_in_place_of_the_state_file_is_passed_over_and_replaced_at_exit(self):
        os.makedirs(os.path.dirname(self.state_file()))
        os.mkfifo(self.state_file())
        client = self.session.start()
        self.session.wait_visible()
        self.assertEqual(terminate(client), 0)
        self.assertEqual(self.session.stderr_of(client).count(".window-state.json"), 1, self.session.client_errors())
        self.assertTrue(stat.S_ISREG(os.lstat(self.state_file()).st_mode))
        with open(self.state_file(), encoding="utf-8") as f:
            self.assertTrue(json.load(f)["main"]["visible"])

    def state_file(self):
        return os.path.join(self.session.env["XDG_CONFIG_HOME"], "com.tavrinai.desktop", ".window-state.json")


if __name__ == "__main__":
    unittest.main()
