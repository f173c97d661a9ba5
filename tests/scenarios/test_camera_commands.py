#!/usr/bin/python3
# Camera > Decode Image and Camera > Reset Pass/Fail Counts in the running program. Decode
# Image refuses without a selected camera, for a camera without tools and for a camera
# without a picture, each in its warning box; otherwise the camera's current picture is
# decoded again: the read is counted in the tools grid, logged and sent to the TCP results
# client like any other, from the menu on the Log tab as from its toolbar button ("Decode")
# on the Camera tab. Reset Pass/Fail Counts, offered only for a camera with tools, brings
# the grid's counts back to 0/0.
import re

from cameraline import fire
from mainwindow_common import answer_box
from toolsheetline import connect_client, results_config
from zvscenario import Peer, Program, check

JOB = ("[General]\r\nSig=CameraJobSig\r\nFileVersion=4\r\nNumCameras=2\r\n"
       "[Camera.0]\r\nType=0\r\nNumber=1\r\nTrigger=1\r\nSerial=5301\r\nDecode=1\r\nSearchRectInTools=1\r\nNumTools=1\r\n"
       "[Camera.0.Tool.0]\r\nTool.Type=0\r\nTool.Name=Code\r\nTool.DecodeTimeout=2000\r\nTool.SearchRectActive=0\r\n"
       "[Camera.1]\r\nType=0\r\nNumber=2\r\nTrigger=1\r\nSerial=5302\r\nDecode=1\r\nNumTools=0\r\n")


def menu_item_enabled(p, menu, name):
    popup = p.open_menu(menu)
    enabled = popup.find(role="menu item", name=name).enabled
    p.key("Escape")
    popup.wait_gone()
    return enabled


def add_toolbar_button(p, name):
    """The button moved onto the toolbar with View > Customize Toolbar, as an operator does."""
    p.menu("View", "Customize Toolbar...")
    dialog = p.window(role="dialog", name="Customize Toolbar")
    item = dialog.find(role="list", name="Available toolbar buttons:").find(role="list item", name=name)
    item.mouse_click()
    item.wait(lambda n: n.selected, "to be selected")
    dialog.find(role="push button", name="Add ->").click()
    dialog.find(role="list", name="Current toolbar buttons:").wait(lambda n: name in n.items(), "%s added" % name)
    dialog.find(role="push button", name="Close").click()
    dialog.wait_gone()
    toolbar = p.main.find(role="tool bar", name="Toolbar")
    return toolbar.find(role="push button", name=name)


# No job, no camera: nothing to decode, and no counts to reset.
with Program() as p:
    p.main.find(role="page tab", name="Camera").click()
    check(not menu_item_enabled(p, "Camera", "Reset Pass/Fail Counts"), "Reset Pass/Fail Counts greyed without a camera")
    p.menu("Camera", "Decode Image")
    answer_box(p, "A camera must be selected.")

camera = Peer("sim_usb_camera", "@USB@", "--name", "cam1", "--serial", "5301")
with Program(files={"commands.cjb": JOB, "ZentrovaSettings.cfg": results_config(external_only=False)},
             args=["commands.cjb"], usb_sim=True, peers=[camera]) as p:
    client = connect_client(p)
    p.main.find(role="page tab", name="Camera").click()
    tools = p.main.find(role="table", name="Tools")
    camera1 = p.main.find(role="image", name="Camera 1")
    camera1.wait(lambda n: n.has_state("selected"), "camera 1 selected by the job")

    # Camera 1 has its tool but has taken no picture yet.
    p.menu("Camera", "Decode Image")
    answer_box(p, "No image available.")
    # Camera 2 has no tools.
    camera2 = p.main.find(role="image", name="Camera 2")
    camera2.click()
    camera2.wait(lambda n: n.has_state("selected"), "camera 2 selected")
    check(not menu_item_enabled(p, "Camera", "Reset Pass/Fail Counts"), "no counts to reset on camera 2")
    p.menu("Camera", "Decode Image")
    answer_box(p, "A tool must be defined.")

    camera1.click()
    camera1.wait(lambda n: n.has_state("selected"), "camera 1 selected")
    fire(p, camera, "ABC123")
    tools.wait(lambda n: n.cell(0, 2) == "Pass (1/0)" and n.cell(0, 3) == "ABC123", "the picture's read in the grid")
    p.wait(lambda: client.lines() == ["1:P:ABC123"], "the read at the results client")

    # The toolbar button decodes the picture again.
    button = add_toolbar_button(p, "Decode")
    button.wait(lambda n: n.enabled, "Decode Image enabled on the Camera tab")
    button.click()
    tools.wait(lambda n: n.cell(0, 2) == "Pass (2/0)", "the decoded picture counted in the grid")
    p.wait(lambda: client.lines() == ["1:P:ABC123"] * 2, "the decoded picture's read at the results client")

    # The menu on the Log tab: the read is logged as a picture without a sequence number.
    p.main.find(role="page tab", name="Log").click()
    log = p.main.find(role="list", name="Log")
    logged = [line for line in log.items() if re.search(r"Camera 1, \[ *-1/.*Code: <ABC123>", line)]
    p.menu("Camera", "Decode Image")
    log.wait(lambda n: len([line for line in n.items() if re.search(r"Camera 1, \[ *-1/.*Code: <ABC123>", line)])
             > len(logged), "the decoded picture's read in the log")
    p.wait(lambda: client.lines() == ["1:P:ABC123"] * 3, "the third read at the results client")

    # Reset Pass/Fail Counts: the grid counts from 0 again.
    p.main.find(role="page tab", name="Camera").click()
    tools.wait(lambda n: n.cell(0, 2) == "Pass (3/0)", "three reads counted")
    p.menu("Camera", "Reset Pass/Fail Counts")
    tools.wait(lambda n: n.cell(0, 2) == "Pass (0/0)", "the counts back to 0/0")
    p.screenshot("scenario-camera-commands", p.main)
    button.click()
    tools.wait(lambda n: n.cell(0, 2) == "Pass (1/0)", "the next decode counted from 0")
