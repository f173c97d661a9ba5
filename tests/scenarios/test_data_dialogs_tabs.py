#!/usr/bin/python3
# The data-file dialogs belong to the Data tab: Go To Record and Lookup Key, opened there,
# are hidden while another tab is shown and come back with the Data tab; a dialog the
# operator closed stays closed when the Data tab comes back.
from zvscenario import Peer, Program, check

with Program(job="mailing.cjb", copy=["mailing.csv"], args=["mailing.cjb"], usb_sim=True,
             peers=[Peer("sim_usb_camera", "@USB@", "--serial", "2020")]) as p:
    p.main.find(role="page tab", name="Data").click()
    table = p.main.find(role="table", name="Data")
    table.wait(lambda n: n.row_count() > 0, "the job's records in the pane")
    p.menu("View", "Data", "Go To Record...")
    goto = p.window(role="dialog", name="Go To Record")
    p.menu("View", "Data", "Lookup Key...")
    lookup = p.window(role="dialog", name="Lookup Key")

    p.main.find(role="page tab", name="Camera").click()
    goto.wait_gone()
    lookup.wait_gone()
    p.main.find(role="page tab", name="Data").click()
    goto = p.window(role="dialog", name="Go To Record")
    lookup = p.window(role="dialog", name="Lookup Key")

    # Go To Record closed by the operator stays closed; Lookup Key comes back.
    goto.find(role="push button", name="Close").click()
    goto.wait_gone()
    p.main.find(role="page tab", name="Log").click()
    lookup.wait_gone()
    p.main.find(role="page tab", name="Data").click()
    p.window(role="dialog", name="Lookup Key")
    check(not any(w.name == "Go To Record" for w in p.windows()), "the closed Go To Record stays closed")
