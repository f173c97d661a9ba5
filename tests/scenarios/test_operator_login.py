#!/usr/bin/python3
# The operator login: it opens by itself, refuses a blank name, and has no way out but a
# name; the operator button logs out after a confirmation and asks again; the names are
# kept, most recent first, in ZVSystem.cfg and offered again after a restart.
from zvscenario import Program, check

# The scenarios' default ZVSystem.cfg lists Ann Miller; start-up does not log her in.
with Program(files={"ZentrovaSettings.cfg": "[System]\r\nLastOperatorLogin=0\r\n"}) as p:
    login = p.window(role="dialog", name="Operator Login")
    combo = login.find(role="combo box", label="Operator:")
    check(combo.name == "Ann Miller", "the last operator is offered first: %r" % combo.name)
    p.screenshot("scenario-login", login)
    p.key("Escape")
    check(login.showing, "Escape does not close the login")
    edit = login.find(role="text")
    edit.set_text("")
    login.find(role="push button", name="OK").click()
    box = p.window(role="alert")
    check(box.exists(role="label", name="Invalid operator.\n\nOperator cannot be blank.\nYou must enter an operator."),
          "the blank name's message:\n%s" % box.dump())
    box.find(role="push button", name="OK").click()
    box.wait_gone()
    edit.set_text("Carl Stone")
    login.find(role="push button", name="OK").click()
    login.wait_gone()
    p.main.find(role="label", name="Carl Stone")
    # Log out: asked first; No keeps the operator.
    p.main.find(role="push button", name="Log out / Change operator").click()
    box = p.window(role="alert")
    check(box.exists(role="label", name="Are you sure you want to log out?"), "the logout question")
    p.screenshot("scenario-logout", box)
    box.find(role="push button", name="No").click()
    box.wait_gone()
    check(p.main.exists(role="label", name="Carl Stone"), "No keeps the operator")
    p.main.find(role="push button", name="Log out / Change operator").click()
    box = p.window(role="alert")
    box.find(role="push button", name="Yes").click()
    login = p.window(role="dialog", name="Operator Login")
    login.find(role="text").set_text("Dana Reyes")
    login.find(role="push button", name="OK").click()
    login.wait_gone()
    p.main.find(role="label", name="Dana Reyes")
    p.find(role="page tab", name="Log").click()
    log = p.main.find(role="list", name="Log")
    said = ['Operator "Carl Stone" logged in.', 'Operator "Carl Stone" logged out.', 'Operator "Dana Reyes" logged in.']
    log.wait(lambda n: all(line in n.items() for line in said),
             lambda: "the log to say %r:\n%s" % (said, "\n".join(log.items())))
    check(p.terminate() == 0, "the program ends")
    state = p.read("ZVSystem.cfg")
    check("Operator0=Dana Reyes\r\nOperator1=Carl Stone\r\nOperator2=Ann Miller\r\n" in state, state)
    p.restart()
    login = p.window(role="dialog", name="Operator Login")
    combo = login.find(role="combo box", label="Operator:")
    check(combo.name == "Dana Reyes", "the most recent operator comes first after a restart: %r" % combo.name)
    # One Enter logs the offered operator in: the OK button is the dialog's default, and the
    # name's editable list does not keep the key for itself.
    combo.wait(lambda n: n.focused or any(c.focused for c in n.children()), "the focus in the operator's name")
    p.key("Return")
    login.wait_gone()
    p.main.find(role="label", name="Dana Reyes")
    p.screenshot("scenario-login-one-enter", p.main)
    p.find(role="page tab", name="Log").click()
    log = p.main.find(role="list", name="Log")
    log.wait(lambda n: 'Operator "Dana Reyes" logged in.' in n.items(),
             lambda: "one Enter to log the operator in:\n%s" % "\n".join(log.items()))
