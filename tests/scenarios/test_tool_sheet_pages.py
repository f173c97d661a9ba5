#!/usr/bin/python3
# The tool sheet's Match, Stop Cond and Rules pages in the running program. The job has an
# external code reader on a pseudo-terminal whose one tool, "Reader", sends its reads to a
# TCP results client. The operator opens the tool's sheet from the camera panel, gives the
# tool a mask on the Match page and applies it: the reader's next line reaches the client
# masked, and the open Match page shows that line as its test text with the masked
# result. On the Rules page a database-field rule with a field number that is no number,
# and then a blank value, are refused with their messages; " 12 " is taken. The Stop Cond
# page's sequence controls follow "Enforce Sequential Order.". The pages' values are in
# the job file once it is saved. A multi-feed count of 0 is refused; what the Stop Cond
# page wrote stays after Cancel and marks the job modified. SIGTERM with the sheet open
# ends the program cleanly.
import os
import socket

from mainwindow_common import answer_box
from readerline import CONFIG, ReaderLine, line_settings, reader_job
from toolsheetline import connect_taken
from zvscenario import _free_port, check

PORT = _free_port(socket.SOCK_STREAM)
RESULTS = ("[TCPResults]\nEnable=1\nLogConfig=1\nServerPortNo=%d\nCamera.1.PassResult=[CameraNum]:P:[ReadResult][x0d]\n"
           "Camera.1.FailResult=[CameraNum]:F:[x0d]\nCamera.1.ExternalDecodesOnly=0\n" % PORT)


class SheetLine(ReaderLine):
    def __init__(self, address):
        super().__init__(address)
        self.files = {"Settings.ini": line_settings(address, 3), "IoSetup.ini": "[Version]\r\n",
                      "line.cjb": reader_job(self.reader, "Reader", 0), "ZentrovaSettings.cfg": CONFIG + RESULTS}

    def send_read(self, text):
        os.write(self.master, text.encode() + b"\r\n")


def open_sheet(p):
    """The reader's tool sheet, opened from the camera panel as the operator does."""
    p.main.find(role="page tab", name="Camera").click()
    button = p.main.find(role="push button", name="Tool properties")
    button.wait(lambda n: n.enabled, "Tool properties to be enabled")
    button.click()
    return p.window(role="dialog", name="External Tool")


class ResultsClient:
    def __init__(self, log):
        self.sock = connect_taken(log, PORT)  # the program listens on loopback
        self.received = b""

    def wait_for(self, p, data):
        def look():
            self.sock.settimeout(0.2)
            try:
                chunk = self.sock.recv(4096)
                self.received += chunk
            except socket.timeout:
                pass
            return data in self.received
        try:
            p.wait(look, "%r at the results client" % data)
        finally:
            print("results client received %r" % self.received, flush=True)


line = SheetLine("127.0.50.2")
with line.program() as p:
    line.linked(p)
    p.main.find(role="page tab", name="Log").click()
    log = p.main.find(role="list", name="Log")
    log.wait(lambda n: any('TCP connection enabled on port "%d".' % PORT in l for l in n.items()),
             "the results server to listen")
    client = ResultsClient(log)
    line.send_read("12345678")
    client.wait_for(p, b"1:P:12345678\r")

    sheet = open_sheet(p)
    tabs = [t.name for t in sheet.find_all(role="page tab")]
    check(tabs == ["External", "Match", "Stop Cond", "Rules"], "the pages: %r" % tabs)
    apply = sheet.find(role="push button", name="Apply")
    check(apply.enabled, "Apply is enabled as the sheet opens")

    # Match: a mask; the preview follows it.
    sheet.find(role="page tab", name="Match").click()
    test = sheet.find(role="text", name="Test:")
    check(test.text == "12345678", "the test text is the tool's last read: %r" % test.text)
    sheet.find(role="text", name="* Mask:").set_text("####--##")
    result = sheet.find(role="text", name="Result:")
    result.wait(lambda n: n.text == "123478", "the masked preview")
    combo = sheet.find(role="combo box", label="Must match:")
    check(not combo.enabled, "no other tool to match: the list is disabled")
    applies = p.stderr.count("  T3: ")
    apply.click()
    # The kind page's apply writes its timing lines when it has run.
    p.wait(lambda: p.stderr.count("  T3: ") > applies, "the sheet to be applied")
    apply.wait(lambda n: n.enabled, "Apply to come back after Apply")

    # The reader's next line reaches the client masked, and the open page shows it.
    line.send_read("87654321")
    client.wait_for(p, b"1:P:876521\r")
    test.wait(lambda n: n.text == "87654321", "the new read as the test text")
    result.wait(lambda n: n.text == "876521", "its masked result")
    p.screenshot("scenario-tool-sheet-match", sheet)

    # Stop Cond: the sequence controls follow their box.
    sheet.find(role="page tab", name="Stop Cond").click()
    sequential = sheet.find(role="check box", name="Enforce Sequential Order.")
    increment = sheet.find(role="text", name="Piece Increment Value:")
    check(not sequential.checked and not increment.enabled, "sequence controls off without the box")
    sequential.click()
    increment.wait(lambda n: n.enabled, "the increment to be enabled")
    increment.set_text("2")

    # Rules: refused values, then an accepted field number.
    sheet.find(role="page tab", name="Rules").click()
    sheet.find(role="radio button", name="Result Must Equal Database Field #:").click()
    value = sheet.find(role="text", name="Result Must Equal Database Field #:")
    value.wait(lambda n: n.enabled, "the rule's value to be enabled")
    for typed, message in [("abc", "The field number to match must be greater than zero"),
                           ("   ", "Tool rules require a value to be entered")]:
        value.set_text(typed)
        apply.click()
        answer_box(p, message)
    value.set_text(" 12 ")
    sheet.find(role="push button", name="OK").click()
    sheet.wait_gone()

    p.main.activate()
    p.key("ctrl+s")
    p.wait(lambda: "Tool.Rule.Value=12" in p.read("line.cjb"), "the job to be saved")
    job = p.read("line.cjb")
    for key in ["Tool.Mask=####--##", "Tool.Rule.Index=4", "Tool.Rule.Value=12", "Tool.ForceSequential=1",
                "Tool.SequentialAdder=2"]:
        check(key in job, "%s in the job:\n%s" % (key, job))

    # Stop Cond refuses a multi-feed count of 0 with the range and stays shown;
    # what the page wrote into the tool stays after Cancel, and the job is marked modified
    # so that it can be saved.
    p.wait(lambda: p.main.name == "line.cjb - Zentrova", "the saved job's title")
    sheet = open_sheet(p)
    sheet.find(role="page tab", name="Stop Cond").click()
    sheet.find(role="check box", name="Don't stop but divert multi-feeds.").click()
    multi = sheet.find(role="text", name="Maximum multi-feed piece count:")
    multi.set_text("0")
    sheet.find(role="page tab", name="Rules").click()
    answer_box(p, "Please enter an integer between 1 and 1000.")
    check(sheet.exists(role="text", name="Maximum multi-feed piece count:")
          and not sheet.exists(role="radio button", name="Result Must Equal Database Field #:"), "Stop Cond stays shown")
    multi.set_text("5")
    sheet.find(role="page tab", name="Rules").click()
    sheet.find(role="push button", name="Cancel").click()
    sheet.wait_gone()
    p.wait(lambda: p.main.name == "*line.cjb - Zentrova", "the modified job's mark after Cancel")
    p.main.activate()
    p.key("ctrl+s")
    p.wait(lambda: "Tool.MaxMultiFeeds=5" in p.read("line.cjb"), "the count the page left in the tool, saved")
    check("Tool.DivertMultiFeeds=1" in p.read("line.cjb"), "the divert box saved:\n" + p.read("line.cjb"))

    # SIGTERM with the sheet open ends the program cleanly.
    sheet = open_sheet(p)
    sheet.find(role="page tab", name="Match").click()
    check(p.terminate() == 0, "SIGTERM with the tool sheet open ends with status 0")
