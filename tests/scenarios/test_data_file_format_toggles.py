#!/usr/bin/python3
# File > Data File Options with assistive technology: check boxes and radio buttons changed
# through the bus's Toggle action (no click) give the dialog the same rules a click gives.
# Clearing "Check for Data-File Duplicates." clears and greys "Stop on duplicates.";
# "Field Names in First Record" greys the four name edits; the custom type's "Delimiter:"
# opens its edit and "Database" shows the database controls.
from zvscenario import Program, check

with Program() as p:
    p.menu("File", "Data File Options...")
    fmt = p.window(role="dialog", name="File Format Detail")

    check_dups = fmt.find(role="check box", name="Check for Data-File Duplicates.")
    stop = fmt.find(role="check box", name="Stop on duplicates.")
    if not check_dups.checked:
        check_dups.click("Toggle")
        check_dups.wait(lambda n: n.checked, "the duplicate check on")
    stop.wait(lambda n: n.enabled, "Stop on duplicates. open while the check is on")
    stop.click("Toggle")
    stop.wait(lambda n: n.checked, "Stop on duplicates. on")
    check_dups.click("Toggle")
    check_dups.wait(lambda n: not n.checked, "the duplicate check off")
    stop.wait(lambda n: not n.enabled and not n.checked, "Stop on duplicates. cleared and greyed with the check off")
    p.screenshot("data-file-format-toggled", fmt)
    check_dups.click("Toggle")
    stop.wait(lambda n: n.enabled and not n.checked, "Stop on duplicates. open again, still cleared")

    names = fmt.find_all(role="text", name=lambda n: n.startswith("Field Name: "))
    check(len(names) == 4 and all(n.enabled for n in names), "the four name edits open: %r" % names)
    first = fmt.find(role="check box", name="Field Names in First Record")
    first.click("Toggle")
    p.wait(lambda: all(not n.enabled for n in names), "the name edits greyed with the names from the first record")
    first.click("Toggle")
    p.wait(lambda: all(n.enabled for n in names), "the name edits open again")

    # The custom type: its radio buttons changed by Toggle.
    fmt.find(role="combo box", label="Defined File Types").focus()
    p.key("Home")
    fmt.find(role="combo box", name="Custom")
    delimiter_kind = fmt.find(role="radio button", name="Delimiter:", index=1)
    delimiter_kind.wait(lambda n: n.enabled, "the custom type's controls")
    field = fmt.find(role="spin button", name="Field Delimiter:")
    fmt.find(role="radio button", name="End-Of-Line marker").click("Toggle")
    fmt.find(role="radio button", name="End-of-line marker  (CR/LF)", index=1).click("Toggle")
    field.wait(lambda n: not n.enabled, "the field delimiter's edit greyed with end of line chosen")
    delimiter_kind.click("Toggle")
    field.wait(lambda n: n.enabled, "the field delimiter's edit open with Delimiter: chosen")
    fmt.find(role="radio button", name="Database").click("Toggle")
    fmt.find(role="text", name="Select Statement:")
    fmt.wait(lambda n: not n.exists(role="radio button", name="End-Of-Line marker"), "the file controls hidden for a database")
    p.screenshot("data-file-format-database", fmt)

    fmt.find(role="push button", name="Cancel").click()
    fmt.wait_gone()
