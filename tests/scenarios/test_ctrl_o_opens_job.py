#!/usr/bin/python3
# Ctrl+O opens a job: the file dialog, the job's three cameras in the thumbnail strip (two
# on the simulated USB bus, the second turned by a quarter, the third missing), and the job
# is listed under the Open button's arrow.
from zvscenario import Peer, Program, check

with Program(copy=["three-cameras.cjb"], usb_sim=True,
             peers=[Peer("sim_usb_camera", "@USB@", "--name", "cam1", "--serial", "3101"),
                    Peer("sim_usb_camera", "@USB@", "--name", "cam2", "--serial", "3102")]) as p:
    check(not p.main.exists(role="image", name="Camera 1"), "no job, no thumbnails")
    p.main.activate()
    p.key("ctrl+o")
    dialog = p.window(role="dialog", name="Open")
    dialog.find(role="text", name="File name:").set_text(p.path("three-cameras.cjb"))
    dialog.find(role="push button", name="Open").click()
    dialog.wait_gone()
    p.wait(lambda: p.main.name == "three-cameras.cjb - Zentrova", "the job's name in the title")
    thumbs = [p.main.find(role="image", name="Camera %d" % n) for n in (1, 2, 3)]
    thumbs[0].wait(lambda n: "Image unavailable" not in n.description, "camera 1's picture")
    thumbs[1].wait(lambda n: "Image unavailable" not in n.description, "camera 2's picture")
    thumbs[2].wait(lambda n: "Camera Not Connected" in n.description,
                   lambda: "camera 3 to be not there: %r" % thumbs[2].description)
    p.wait(lambda: thumbs[1].extents[2] < thumbs[0].extents[2],
           lambda: "the turned camera's thumbnail %r to stand upright beside %r" % (thumbs[1].extents, thumbs[0].extents))
    thumbs[0].wait(lambda n: n.selected, "the first camera to be selected")
    thumbs[2].click()
    thumbs[2].wait(lambda n: n.selected, "a pressed thumbnail selects its camera")
    p.screenshot("scenario-ctrl-o-three-cameras", p.main)
