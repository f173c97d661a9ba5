#!/usr/bin/python3
# A Data Matrix read of a tool that does not grade (the default) has no grade: the tools
# grid's Score shows "-" and the log line "Grade: -", never the lowest grade "F"; a tool
# that grades shows the grade it computed.
import re

from cameraline import camera_job, fire
from zvscenario import Peer, Program, check

SERIAL = 3341
TOOLS = ("[Camera.0.Tool.0]\r\nTool.Type=0\r\nTool.Name=Plain\r\nTool.LogReads=1\r\nTool.DecodeTimeout=2000\r\n"
         "DM.CalcGrade=0\r\n"
         "[Camera.0.Tool.1]\r\nTool.Type=0\r\nTool.Name=Graded\r\nTool.LogReads=1\r\nTool.DecodeTimeout=2000\r\n"
         "DM.CalcGrade=1\r\n")

camera = Peer("sim_usb_camera", "@USB@", "--name", "cam1", "--serial", str(SERIAL))
with Program(files={"grade.cjb": camera_job(SERIAL, TOOLS)}, args=["grade.cjb"], usb_sim=True,
             peers=[camera]) as p:
    p.main.find(role="page tab", name="Log").click()
    log = p.main.find(role="list", name="Log")
    log.wait(lambda n: any(line.startswith("Camera connected. Serial #: %d" % SERIAL) for line in n.items()),
             "the camera to connect")
    p.main.find(role="page tab", name="Camera").click()
    fire(p, camera, "ZV1")
    tools = p.main.find(role="table", name="Tools")
    tools.wait(lambda n: n.row_count() == 2 and all(n.cell(r, 3) == "ZV1" for r in range(2)), "both tools' reads")
    scores = {tools.cell(r, 0): tools.cell(r, 5) for r in range(2)}
    check(scores["Plain"] == "-", "the tool that does not grade scores '-': %r" % scores)
    check(scores["Graded"] in ("A", "B", "C", "D", "F"), "the grading tool shows its grade: %r" % scores)
    p.screenshot("scenario-grade-unknown", p.main)
    p.main.find(role="page tab", name="Log").click()
    log.wait(lambda n: any("Plain: <ZV1>" in line for line in n.items()) and
             any("Graded: <ZV1>" in line for line in n.items()),
             lambda: "both tools' reads in the log:\n%s" % "\n".join(log.items()))
    lines = log.items()
    plain = [line for line in lines if "Plain: <ZV1>" in line]
    graded = [line for line in lines if "Graded: <ZV1>" in line]
    check(plain and all("Grade: -," in line for line in plain), "the log says 'Grade: -':\n%s" % "\n".join(lines))
    check(graded and all(re.search(r"Grade: [A-DF],", line) for line in graded),
          "the grading tool's grade in the log:\n%s" % "\n".join(lines))
    p.screenshot("scenario-grade-unknown-log", p.main)
