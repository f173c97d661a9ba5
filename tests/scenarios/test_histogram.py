#!/usr/bin/python3
# The camera panel's intensity histogram of a simulated USB camera's known picture: its
# counts read through the window's description (the peak grey value with its count, the
# tool's threshold), View > Intensity Histogram hiding and showing it with the item's check
# following, the context menu switching between the percent and the logarithmic view (kept
# in ZVSystem.cfg), the pointer over a bin reading its grey value, count and share in the
# status bar, and SIGTERM with it open ending the program with status 0.
import re

from histogramline import COUNTS, JOB, PEAK, PEAK_COUNT, PictureCamera, context_menu, described, number, pointer
from zvscenario import Program, check


camera = PictureCamera("sim_usb_camera", "@USB@", "--name", "cam1", "--serial", "4701")
with Program(files={"histogram.cjb": JOB}, args=["histogram.cjb"], usb_sim=True, peers=[camera]) as p:
    histogram = p.main.find(name="Intensity Histogram")
    check(PEAK == 180 and COUNTS[40] > 20000, "the picture's own counts: %r" % COUNTS.most_common(3))
    histogram.wait(lambda n: described(n) == ("Logarithmic", PEAK, PEAK_COUNT, 640 * 480),
                   "the histogram of the camera's picture (peak %d: %d pixels)" % (PEAK, PEAK_COUNT))
    histogram.wait(lambda n: "threshold 120" in n.description, lambda: "the tool's threshold line: %r" % histogram.description)

    # View > Intensity Histogram: checked while shown; hides and shows it.
    popup = p.open_menu("View")
    item = popup.find(name="Intensity Histogram")
    check(item.enabled and item.checked, "the item is enabled and checked on the Camera tab")
    p.key("Escape")
    popup.wait_gone()
    p.menu("View", "Intensity Histogram")
    p.wait(lambda: not p.main.exists(name="Intensity Histogram"), "the histogram to be hidden")
    popup = p.open_menu("View")
    check(not popup.find(name="Intensity Histogram").checked, "the item unchecked while hidden")
    p.key("Escape")
    popup.wait_gone()
    p.menu("View", "Intensity Histogram")
    histogram = p.main.find(name="Intensity Histogram")
    histogram.wait(lambda n: described(n) is not None and described(n)[1:] == (PEAK, PEAK_COUNT, 640 * 480),
                   "the histogram shown again with its counts")

    # The context menu: the percent view, then the logarithmic view again.
    context_menu(p, histogram, 1)
    histogram.wait(lambda n: (described(n) or ("",))[0] == "Percent", "the percent view")
    p.screenshot("histogram-percent", histogram)

    # The pointer over the bin of the dark block: grey 40, its count and share.
    x, y, w, h = histogram.extents
    status = p.main.find(role="status bar", name="Status bar")
    # The plot's left edge: the frame (15 + 256 wide in the percent view) centred.
    plot_left = x + (w - 271) // 2 + 15
    pointer(plot_left + 40, y + h // 3)
    pointer(plot_left + 41, y + h // 3)
    pointer(plot_left + 40, y + h // 3)

    def readout():
        m = re.match(r"Intensity: +(\d+) +# of pixels: +([\d\D]+?) +% of pixels: +([\d.]+)$", status.description or "")
        return (int(m.group(1)), number(m.group(2)), m.group(3)) if m else None
    status.wait(lambda n: readout() and readout()[0] == 40, "the readout of grey 40 in the status bar")
    check(readout() == (40, COUNTS[40], "%.1f" % (COUNTS[40] * 100.0 / (640 * 480))),
          "grey 40's count and share: %r (expected %d)" % (readout(), COUNTS[40]))
    pointer(x - 20, y - 20)
    status.wait(lambda n: not (n.description or "").startswith("Intensity:"), "the readout to go with the pointer")

    context_menu(p, histogram, 2)
    histogram.wait(lambda n: (described(n) or ("",))[0] == "Logarithmic", "the logarithmic view")
    p.screenshot("histogram", p.main)
    p.screenshot("histogram-graph", histogram)
    context_menu(p, histogram, 1)
    histogram.wait(lambda n: (described(n) or ("",))[0] == "Percent", "the percent view again")

    # SIGTERM with the histogram open: a clean end, the view kept for the next start.
    status_code = p.terminate()
    check(status_code == 0, "SIGTERM ends the program with 0, not %r" % status_code)
    config = p.read("ZVSystem.cfg", encoding="latin-1")
    check(re.search(r"^Intensities\.Percent=1\s*$", config, re.M), "the percent view kept:\n%s" % config)
    check(re.search(r"^Intensities\.Shown=1\s*$", config, re.M), "the histogram kept shown:\n%s" % config)
