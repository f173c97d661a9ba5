#!/usr/bin/python3
# The main dialog's tabs: the program starts on the tab [UI] InitialTab names; the
# operator switches tabs (each shows its own page); while serial results disable the Run
# tab, Run is greyed, pressing it does nothing and an InitialTab naming it is not shown.
from mainwindow_common import settings_file
from zvscenario import Program, check

TABS = ["Camera", "Log", "Run", "Data"]


def selected_tab(p):
    return [t for t in TABS if p.find(role="page tab", name=t).selected]


with Program(files={"ZentrovaSettings.cfg": settings_file(UI="InitialTab=2")}) as p:
    p.wait(lambda: selected_tab(p) == ["Log"], "the Log tab, as InitialTab=2 names it")
    log = p.main.find(role="list", name="Log")
    check(any(line.startswith("Orlun Zentrova version") for line in log.items()), "the log page shows the log")
    p.screenshot("scenario-tabs-log", p.main)
    for tab in ["Run", "Data", "Camera", "Log"]:
        p.find(role="page tab", name=tab).click()
        p.wait(lambda: selected_tab(p) == [tab], "the %s tab to be selected" % tab)
        p.wait(lambda: p.main.exists(role="list", name="Log") == (tab == "Log"), "the log to show on the Log tab only (%s)" % tab)
    p.find(role="page tab", name="Data").click()
    p.wait(lambda: selected_tab(p) == ["Data"], "the Data tab")

files = {"ZentrovaSettings.cfg": settings_file(UI="InitialTab=3", SerialResults="Enable=1\r\nDisableRunTab=1")}
with Program(files=files) as p:
    run = p.find(role="page tab", name="Run")
    check(not run.enabled, "the Run tab is greyed while serial results disable it")
    check(selected_tab(p) == ["Camera"], "InitialTab=3 cannot show the refused Run tab: %r" % selected_tab(p))
    run.click()
    p.find(role="page tab", name="Log").click()
    p.wait(lambda: selected_tab(p) == ["Log"], "the Log tab")
    log = p.main.find(role="list", name="Log")
    log.wait(lambda n: "The initial tab 3 cannot be shown now; the Camera tab is shown." in n.items(), "the log to say why")
    run.click()
    check(selected_tab(p) == ["Log"], "pressing the refused Run tab changes nothing: %r" % selected_tab(p))
    p.screenshot("scenario-tabs-run-refused", p.main)
