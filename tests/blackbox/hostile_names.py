"""File names that a command interpreter could read as something else.

Each entry is a file name without its extension; the tests add .apk, .txt
and .zip. CANARY names are commands that would create a file named CANARY
if the interpreter ran them. posix_only: no Windows file name holds it.
cmd_would_change: cmd would have changed it inside double quotes, when
tools were started through it.
"""
from collections import namedtuple

Hostile = namedtuple("Hostile", "stem note posix_only cmd_would_change", defaults=(False, False))

NAMES = [
    Hostile("with space", "word splitting"),
    Hostile("  lead and trail  ", "blanks at both ends"),
    Hostile("$HOME", "variable expansion"),
    Hostile("${PATH}x", "braced variable"),
    Hostile("$(touch CANARY)", "command substitution"),
    Hostile("`touch CANARY`", "backtick substitution"),
    Hostile(";touch CANARY;", "command separator"),
    Hostile("&touch CANARY&", "background and cmd separator"),
    Hostile("|touch CANARY|", "pipe", posix_only=True),
    Hostile("x>CANARY", "output redirection", posix_only=True),
    Hostile("x<CANARY", "input redirection", posix_only=True),
    Hostile("'; touch CANARY; '", "breaks out of single quotes"),
    Hostile("it's", "lone single quote"),
    Hostile('"; touch CANARY; "', "breaks out of double quotes", posix_only=True),
    Hostile('x" & touch CANARY & "', "ends cmd's double quotes", posix_only=True, cmd_would_change=True),
    Hostile("^&touch CANARY", "cmd escape character"),
    Hostile("%PATH%", "cmd variable"),
    Hostile("%CD%&touch CANARY&%CD%", "cmd variable around a command"),
    Hostile("100% sure", "a single percent sign"),
    Hostile("wow!x!", "delayed expansion"),
    Hostile("(paren)", "cmd grouping"),
    Hostile("back\\slash\\", "backslashes", posix_only=True),
    Hostile("star*?[ab]", "wildcards for the shell and for 7za", posix_only=True),
    Hostile("-d", "read as an option"),
    Hostile("--help", "read as a long option"),
    Hostile("new\nline", "line break ends a command", posix_only=True, cmd_would_change=True),
    Hostile("new\nline;touch CANARY", "command after a line break", posix_only=True, cmd_would_change=True),
    Hostile("tab\there", "tab", posix_only=True),
    Hostile("module.prop", "entry name in the archive's own name"),
    Hostile("x\nmodule.prop", "entry name after a line break in the name", posix_only=True,
            cmd_would_change=True),
    Hostile("N" * 251, "longest file name: 255 bytes with the extension"),
    Hostile("\u4e2d\u6587\u6587\u4ef6", "Chinese"),
    Hostile("\U0001F600 smile", "emoji, outside the Basic Multilingual Plane"),
    Hostile("caf\u00e9 \u00fcber", "Latin-1 letters"),
]

# A path of about 4000 bytes: twenty folders of 195 bytes.
LONG_PATH_FOLDERS = ["f%02d" % i + "d" * 192 for i in range(20)]
