#!/usr/bin/python3
# The floating "Intensity Histogram" dialog: opened with "Full window" from the camera
# panel histogram's context menu, the pointer over a bin reading its grey value, count and
# share in the dialog's readouts, its clip trackbar moved to 30 with the keyboard (the clip
# text following, kept in ZVSystem.cfg), Percent chosen in the dialog switching the
# panel's histogram too, the dialog hidden on the Run tab and back on the Camera tab, and
# SIGTERM with it open ending the program with status 0.
import re

from histogramline import COUNTS, JOB, PEAK, PEAK_COUNT, PictureCamera, context_menu, described, number, pointer
from zvscenario import Program, check

camera = PictureCamera("sim_usb_camera", "@USB@", "--name", "cam1", "--serial", "4701")
with Program(files={"histogram.cjb": JOB}, args=["histogram.cjb"], usb_sim=True, peers=[camera]) as p:
    panel_histogram = p.main.find(name="Intensity Histogram")
    panel_histogram.wait(lambda n: described(n) == ("Logarithmic", PEAK, PEAK_COUNT, 640 * 480),
                         "the panel's histogram of the camera's picture")

    # "Full window" (the context menu's third item) opens the floating dialog.
    context_menu(p, panel_histogram, 3)
    dialog = p.window(role="dialog", name="Intensity Histogram")
    histogram = dialog.find(name="Intensity Histogram")
    histogram.wait(lambda n: described(n) == ("Logarithmic", PEAK, PEAK_COUNT, 640 * 480),
                   "the dialog's histogram of the same picture")
    check(dialog.find(role="radio button", name="Logarithmic").checked, "the dialog shows the logarithmic view")
    dialog.find(role="label", name="Clip: 0")

    # The pointer over grey 40's bin: the dialog's readouts, digit-grouped count and share.
    x, y, w, h = histogram.extents
    plot_left = x + (w - 274) // 2 + 18  # the logarithmic view's frame (18 + 256) centred
    intensity = dialog.find(role="text", name="Intensity:")
    count = dialog.find(role="text", name="# Pixels:")
    share = dialog.find(role="text", name="% Pixels:")
    pointer(x - 20, y - 20)
    pointer(plot_left + 39, y + h // 3)
    pointer(plot_left + 40, y + h // 3)
    intensity.wait(lambda n: n.text == "40", "the readout of grey 40")
    count.wait(lambda n: n.text and number(n.text) == COUNTS[40], "grey 40's count (%d)" % COUNTS[40])
    share.wait(lambda n: n.text == "%.1f" % (COUNTS[40] * 100.0 / (640 * 480)), lambda: "grey 40's share: %r" % share.text)
    check(COUNTS[40] < 1000 or not count.text.isdigit(), "the count digit-grouped: %r" % count.text)
    p.screenshot("histogram-dialog", dialog)
    pointer(x - 20, y - 20)
    intensity.wait(lambda n: n.text == "", "the readouts to clear with the pointer gone")

    # The clip trackbar: six page steps of 5 give 30.
    clip = dialog.find(role="slider", name="Clip")
    check(clip.value == 0, "the clip starts at 0, not %r" % clip.value)
    clip.focus()
    for _ in range(6):
        p.key("PageUp")
    dialog.find(role="label", name="Clip: 30", timeout=30)
    check(clip.value == 30, "the trackbar at 30, not %r" % clip.value)

    # Percent chosen in the dialog: the panel's histogram follows.
    dialog.find(role="radio button", name="Percent").click()
    panel_histogram.wait(lambda n: (described(n) or ("",))[0] == "Percent", "the panel's histogram in percent")
    histogram.wait(lambda n: (described(n) or ("",))[0] == "Percent", "the dialog's histogram in percent")

    # The Run tab hides the dialog; the Camera tab brings it back.
    p.main.find(role="page tab", name="Run").click()
    dialog.wait_gone()
    p.main.find(role="page tab", name="Camera").click()
    dialog = p.window(role="dialog", name="Intensity Histogram")
    dialog.find(role="label", name="Clip: 30")

    status_code = p.terminate()
    check(status_code == 0, "SIGTERM with the dialog open ends the program with 0, not %r" % status_code)
    config = p.read("ZVSystem.cfg", encoding="latin-1")
    check(re.search(r"^Intensities\.NumClip=30\s*$", config, re.M), "the clip kept:\n%s" % config)
    check(re.search(r"^Intensities\.Percent=1\s*$", config, re.M), "the percent view kept:\n%s" % config)
