#!/usr/bin/python3
# The data pane's font, from View > Data > Data Font... on the Data tab: a size applied
# with Apply reaches the pane at once (taller rows) and stays when the dialog is then
# cancelled; a size chosen and cancelled without Apply changes nothing; the font in use
# is written to ZVSystem.cfg at exit.
import re

from runscreenline import cell
from zvscenario import Program, check


def row_height(table):
    return cell(table, 1, 0).extents[3]


def open_font_dialog(p):
    p.menu("View", "Data", "Data Font...")
    return p.window(role="dialog", name="Select Font")


with Program(job="mailing.cjb", copy=["mailing.csv"], args=["mailing.cjb"]) as p:
    p.main.find(role="page tab", name="Data").click()
    table = p.main.find(role="table", name="Data")
    table.wait(lambda t: t.row_count() > 0, "the job's records in the pane")
    before = row_height(table)

    dialog = open_font_dialog(p)
    dialog.find(role="text", name="Size").set_text("20")
    dialog.find(role="push button", name="Apply").click()
    p.wait(lambda: row_height(table) > before, "taller rows after Apply (%d before)" % before)
    applied = row_height(table)
    p.screenshot("data-font-dialog", dialog)
    dialog.find(role="push button", name="Cancel").click()
    dialog.wait_gone()
    check(row_height(table) == applied, "Cancel keeps the applied font: %d, %d" % (row_height(table), applied))

    dialog = open_font_dialog(p)
    check(dialog.find(role="text", name="Size").text == "20", "the dialog opens with the font in use")
    dialog.find(role="text", name="Size").set_text("8")
    dialog.find(role="push button", name="Cancel").click()
    dialog.wait_gone()
    check(row_height(table) == applied, "a size cancelled without Apply changes nothing")

    p.menu("File", "Exit")
    check(p.wait_exit() == 0, "the program ends with status 0")
    config = p.read("ZVSystem.cfg")
    check(re.search(r"\[DataFileFont\][^\[]*Font\.PointSize=20\r?\n", config), "the font size saved:\n" + config)
