#!/usr/bin/env python3
"""Time from a process start to its main window being mapped on an X server of the benchmark's own (Xvfb),
for the program, a bare Qt main window of the same size and that window holding one text box (the first
text shown pays for loading the fonts), alternated; prints medians and the program's ratios to both.

    bench/startup_bench.py [build folder] [pairs]

The program runs against a home folder of its own, started once before the timed runs so the store and
folders exist, as they do on every start but the first.
"""
import ctypes
import ctypes.util
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
PAIRS = int(sys.argv[2]) if len(sys.argv) > 2 else 8
TITLE = "Velmora自媒体批量采集发布工具"

x11 = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
x11.XPending.argtypes = [ctypes.c_void_p]
x11.XConnectionNumber.argtypes = [ctypes.c_void_p]
x11.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
x11.XGetWindowProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long,
                                   ctypes.c_long, ctypes.c_int, ctypes.c_ulong,
                                   ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int),
                                   ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
                                   ctypes.POINTER(ctypes.c_void_p)]
x11.XInternAtom.restype = ctypes.c_ulong
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XFree.argtypes = [ctypes.c_void_p]

MAP_NOTIFY = 19
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19


class MapEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("event", ctypes.c_ulong), ("window", ctypes.c_ulong)]


def window_title(display, window, net_wm_name, utf8):
    kind, fmt, count, left = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong()
    data = ctypes.c_void_p()
    if x11.XGetWindowProperty(display, window, net_wm_name, 0, 1024, 0, utf8, ctypes.byref(kind),
                              ctypes.byref(fmt), ctypes.byref(count), ctypes.byref(left),
                              ctypes.byref(data)) != 0 or not data.value:
        return ""
    title = ctypes.string_at(data.value, count.value).decode("utf-8", "replace")
    x11.XFree(data)
    return title


def seconds_to_window(command, title, env, display):
    """Starts the command and waits for a top-level window with the title to be mapped."""
    root = x11.XDefaultRootWindow(display)
    x11.XSelectInput(display, root, SUBSTRUCTURE_NOTIFY_MASK)
    net_wm_name = x11.XInternAtom(display, b"_NET_WM_NAME", 0)
    utf8 = x11.XInternAtom(display, b"UTF8_STRING", 0)
    event = (ctypes.c_char * 192)()
    started = time.perf_counter()
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        while True:
            x11.XNextEvent(display, event)
            mapped = MapEvent.from_buffer(event)
            if mapped.type == MAP_NOTIFY and window_title(display, mapped.window, net_wm_name, utf8) == title:
                return time.perf_counter() - started
    finally:
        process.send_signal(signal.SIGKILL)
        process.wait()
        x11.XSelectInput(display, root, 0)


def main():
    program = os.path.join(BUILD, "bin", "zadeviv")
    bare = os.path.join(BUILD, "bench", "bare_window")
    number = 90 + os.getpid() % 100
    xvfb = subprocess.Popen(["Xvfb", ":%d" % number, "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    home = tempfile.mkdtemp(prefix="startup_bench-")
    try:
        display = None
        for _ in range(200):
            display = x11.XOpenDisplay((":%d" % number).encode())
            if display:
                break
            time.sleep(0.05)
        if not display:
            sys.exit("Xvfb did not start")
        # The program under its own home: a copy of the build's executable folder.
        app_dir = os.path.join(home, "app")
        shutil.copytree(os.path.join(BUILD, "bin"), app_dir, symlinks=True)
        program = os.path.join(app_dir, "zadeviv")
        env = dict(os.environ, DISPLAY=":%d" % number, QT_QPA_PLATFORM="xcb", HOME=home)
        env.pop("WAYLAND_DISPLAY", None)
        # The first start creates the store and folders; not what an operator waits for each day.
        runs = [("program", [program], TITLE), ("bare Qt window", [bare], "bare window"),
                ("bare window, one text box", [bare, "--text"], "bare window with text")]
        for _, command, title in runs:
            seconds_to_window(command, title, env, display)
        times = {name: [] for name, _, _ in runs}
        for _ in range(PAIRS):
            for name, command, title in runs:
                times[name].append(seconds_to_window(command, title, env, display))
        medians = {name: statistics.median(seconds) for name, seconds in times.items()}
        print("start to shown window, median of %d alternating rounds" % PAIRS)
        for name, seconds in times.items():
            print("%-26s %6.0f ms   (%s)" % (name, medians[name] * 1000,
                                           " ".join("%.0f" % (t * 1000) for t in seconds)))
        print("ratio to the bare window    %6.2f x" % (medians["program"] / medians["bare Qt window"]))
        print("ratio to the one text box   %6.2f x" % (medians["program"] / medians["bare window, one text box"]))
    finally:
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    main()
