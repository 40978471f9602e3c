#!/usr/bin/env python3
"""Counts the places where the product's code departs from its house rules.

One figure per call: `codecount.py FIGURE [SOURCE_DIR]` prints every site
(file:line and what was found) and, last, `FIGURE: N`. The figures:

  two-statement  a message issued and a code set or returned in the next
                 statement, where one orcFail/orcNoMemory/orcDamaged would do
  merge          severity merges and levels written again beside orcHigher
                 and orcLevel
  always-zero    functions of an integer type whose every return gives 0
  long           functions of more than 150 lines, head to closing brace
  no-note        folders of code without a README.md
  globals        mutable process-wide variables (namespace scope and static
                 locals) besides the message texts
  uppercase      identifiers of the reserved form _Uppercase that the product
                 declares
  code-casts     a return-code word cast between int32_t and uint32_t: the
                 word has one type, uint32_t, in every folder

The product is base/, unload/ and daemon/ (their .cpp and .h files); the
scan reads text, not a compiler's tree: comments, literals and preprocessor
lines are blanked first, braces are matched, and a function is a brace block
at namespace scope whose head ends in a parameter list.
"""

import os
import re
import sys

PRODUCT = ("base", "unload", "daemon")
LONG_LIMIT = 150

# The configuration record is not counted with the other globals: its
# instance and the const reference that readers use, and the parmlib record of
# the configuration folder.
CONFIG_RECORD = {"_configRunRecord", "gconfig", "_parmlib"}

# A message text pointer is named after its identifier (vrku430e, VRK0666F,
# LDS0001E).
MESSAGE_TEXT = re.compile(r"^[A-Za-z]{3,4}[0-9]{3,4}[A-Za-z]$")

# Reserved names that the system and its libraries give: used, not declared.
SYSTEM_UPPERCASE = re.compile(
    r"^_(GNU_SOURCE|DEFAULT_SOURCE|POSIX_C_SOURCE|XOPEN_SOURCE|FILE_OFFSET_BITS|"
    r"LARGEFILE64_SOURCE|SC_\w+|PC_\w+|CS_\w+|IO[FLN]BF|Exit|Pragma|Bool|Atomic|"
    r"Static_assert|Noreturn|Alignas|Alignof|Thread_local|Complex|POSIX_\w+|"
    r"GLIBCXX\w*|LIBCPP\w*|UCHAR\w*|UNICODE\w*|WIN32|WIN64|MSC_VER|M_\w+)$"
)

INT_TYPES = {
    "int", "unsigned", "long", "short", "int8_t", "int16_t", "int32_t", "int64_t",
    "uint8_t", "uint16_t", "uint32_t", "uint64_t", "size_t", "ssize_t",
}
ZERO_RETURN = re.compile(r"^(0|0u|0U|0L|0ul|0UL|nullptr_t\(\)|EXIT_SUCCESS|\w*_RC_OK|\w*_OK)$")
KEYWORDS = {"if", "for", "while", "switch", "return", "sizeof", "alignof", "decltype", "catch",
            "static_assert", "noexcept", "throw", "new", "delete", "alignas", "requires"}


def product_files(root):
    for top in PRODUCT:
        for dirpath, dirnames, filenames in os.walk(os.path.join(root, top)):
            dirnames.sort()
            for name in sorted(filenames):
                if name.endswith((".cpp", ".h")):
                    yield os.path.join(dirpath, name)


def blank(text):
    """The text with comments, string and character literals and
    preprocessor lines replaced by spaces; newlines stay, so offsets and
    lines keep their places. Literals keep their quotes."""
    out = list(text)
    i, n = 0, len(text)
    line_start = True
    while i < n:
        c = text[i]
        if line_start and c == "#":
            j = i
            while j < n and text[j] != "\n":
                if text[j] == "\\" and j + 1 < n and text[j + 1] == "\n":
                    j += 1
                j += 1
            for k in range(i, j):
                if out[k] != "\n":
                    out[k] = " "
            i = j
            continue
        if c == "\n":
            line_start = True
            i += 1
            continue
        if not c.isspace():
            line_start = False
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            for k in range(i, j):
                out[k] = " "
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            for k in range(i, j):
                if out[k] != "\n":
                    out[k] = " "
            i = j
        elif c == "R" and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            m = re.match(r'R"([^(\s]*)\(', text[i:])
            if not m:
                i += 1
                continue
            end = text.find(")" + m.group(1) + '"', i)
            j = n if end < 0 else end + len(m.group(1)) + 2
            for k in range(i + 2, j - 1):
                if out[k] != "\n":
                    out[k] = " "
            i = j
        elif c in "\"'":
            if c == "'" and i > 0 and text[i - 1].isalnum():  # digit separator 1'000
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            for k in range(i + 1, min(j, n)):
                out[k] = " "
            i = j + 1
        else:
            i += 1
    return "".join(out)


class Unit:
    """One source file: its blanked text, its functions and its
    namespace-scope statements."""

    def __init__(self, path, root):
        self.path = os.path.relpath(path, root)
        with open(path, encoding="utf-8", errors="replace") as f:
            self.text = f.read()
        self.code = blank(self.text)
        self.line_of = []
        line = 1
        for ch in self.code:
            self.line_of.append(line)
            if ch == "\n":
                line += 1
        self.line_of.append(line)
        self.functions = []  # (name, head, start, open, close)
        self.statements = []  # namespace-scope statements: (start, end, text)
        self._parse()

    def line(self, offset):
        return self.line_of[offset]

    def _parse(self):
        code = self.code
        stack = []  # kinds: ns, type, func, block, init
        start = 0  # start of the statement at the current level
        i, n = 0, len(code)
        while i < n:
            c = code[i]
            if c == "{":
                kind = self._kind(stack, code[start:i])
                stack.append((kind, i, start))
                if kind in ("ns", "type", "func"):
                    start = i + 1
                i += 1
                continue
            if c == "}":
                if not stack:
                    i += 1
                    continue
                kind, open_at, head_at = stack.pop()
                if kind == "func":
                    head = code[head_at:open_at]
                    self.functions.append((_name_of(head), head, head_at, open_at, i))
                    start = i + 1
                elif kind in ("ns", "type"):
                    start = i + 1
                i += 1
                continue
            if c == ";" and (not stack or stack[-1][0] == "ns"):
                self.statements.append((start, i, code[start:i]))
                start = i + 1
            i += 1

    @staticmethod
    def _kind(stack, head):
        outer = stack[-1][0] if stack else "ns"
        if outer in ("func", "block", "init"):
            return "block" if outer != "init" else "init"
        h = " ".join(head.split())
        if re.search(r"\bnamespace\b", h) or re.match(r'^extern\s*"', h) or h.startswith('extern ""'):
            return "ns"
        if re.search(r"\b(struct|class|union|enum)\b[^=()]*$", h):
            return "type"
        if outer == "type" and not h.endswith(")") and not re.search(r"\)\s*(const|noexcept|override|final|\s)*$", h):
            return "init"
        if re.search(r"\)\s*(const|noexcept|override|final|mutable|->\s*[\w:<>*& ]+|\s|\bnoexcept\([^)]*\))*$", h) \
                and not _assigns(h) and _name_of(head):
            return "func"
        return "init"


def _assigns(head):
    depth = 0
    for k, ch in enumerate(head):
        if ch in "(<[":
            depth += 1
        elif ch in ")>]":
            depth -= 1
        elif ch == "=" and depth <= 0:
            prev = head[k - 1] if k else ""
            nxt = head[k + 1] if k + 1 < len(head) else ""
            if prev not in "=!<>+-*/%&|^" and nxt != "=" and not head[:k].rstrip().endswith("operator"):
                return True
    return False


def _strip_attributes(head):
    head = re.sub(r"\[\[.*?\]\]", " ", head, flags=re.S)
    while True:
        m = re.search(r"__attribute__\s*\(\(", head)
        if not m:
            return head
        depth, k = 0, m.end() - 2
        while k < len(head):
            if head[k] == "(":
                depth += 1
            elif head[k] == ")":
                depth -= 1
                if depth == 0:
                    break
            k += 1
        head = head[:m.start()] + " " + head[k + 1:]


def _name_of(head):
    h = _strip_attributes(head)
    for m in re.finditer(r"(~?[A-Za-z_]\w*(?:::~?[A-Za-z_]\w*)*|operator\s*[^\s(]+)\s*\(", h):
        name = m.group(1)
        if name.split("::")[-1] in KEYWORDS:
            continue
        return name
    return None


def _return_type(head, name):
    h = " ".join(_strip_attributes(head).split())
    h = re.sub(r"^template\s*<[^>]*>\s*", "", h)
    k = h.find(name + "(") if name + "(" in h else h.find(name)
    words = h[:k].replace("*", " * ").replace("&", " & ").split()
    return [w for w in words if w not in ("static", "inline", "constexpr", "extern", "virtual", "friend")]


def units(root):
    for path in product_files(root):
        yield Unit(path, root)


# ---------------------------------------------------------------------------
# Figures.

MESSAGE_CALL = re.compile(r"\bomsgsFMTEDO\s*\(")
CODE_LVALUE = re.compile(r"^\*?\s*[\w.\->\[\]]*(rc|Rc|RC|Error|Result)\w*\s*$")


def _statement_after(code, k):
    """The statement that begins at k (after blanks): its text up to the ;
    at its level, or None when a block or brace comes first."""
    m = re.compile(r"\s*").match(code, k)
    j = m.end()
    depth = 0
    for e in range(j, len(code)):
        ch = code[e]
        if ch in "([":
            depth += 1
        elif ch in ")]":
            depth -= 1
        elif ch in "{}" and depth == 0:
            return None
        elif ch == ";" and depth == 0:
            return code[j:e]
    return None


def _call_end(code, k):
    depth = 0
    for e in range(k, len(code)):
        if code[e] == "(":
            depth += 1
        elif code[e] == ")":
            depth -= 1
            if depth == 0:
                return e + 1
    return len(code)


# The failure helpers themselves issue the message and return the code.
FAIL_HELPERS = (os.path.join("base", "include", "ofail.h"), os.path.join("base", "source", "ofail.cpp"))


def two_statement(root):
    sites = []
    for u in units(root):
        if u.path in FAIL_HELPERS:
            continue
        for m in MESSAGE_CALL.finditer(u.code):
            # A note (an I message) reports no failure: what follows it is
            # no code of one.
            if re.match(r"\s*vrk\w*\d+i\b", u.code[m.end():]):
                continue
            # Only a statement of its own: not an argument of orcFail & co.
            before = u.code[:m.start()].rstrip()
            if before and before[-1] not in ";{}":
                if not before.endswith(("else", ")")):
                    continue
            end = _call_end(u.code, m.end() - 1)
            after = u.code[end:].lstrip()
            if not after.startswith(";"):
                continue
            nxt = _statement_after(u.code, u.code.index(";", end) + 1)
            if nxt is None:
                continue
            s = " ".join(nxt.split())
            if re.search(r"\borc(Fail|NoMemory|Damaged)\s*\(", s):
                continue  # a second message, made the one way
            hit = False
            if re.match(r"^return\s+\S", s) and not re.match(r"^return\s+(true|false|nullptr|NULL)$", s):
                hit = True
            else:
                a = re.match(r"^([^=]+?)\s*=\s*[^=]", s)
                if a and CODE_LVALUE.match(a.group(1).strip()):
                    hit = True
            if hit:
                sites.append((u.path, u.line(m.start()), s[:80]))
    return sites


LEVEL_COMPARE = re.compile(r"orcLevel\s*\([^;{}]*?\)\s*[<>]=?\s*orcLevel\s*\(")
SEVERITY_MASK = re.compile(r"&\s*0x7000u?\b")


def merge(root):
    sites = []
    for u in units(root):
        if u.path == os.path.join("base", "include", "orc.h"):
            continue
        for m in LEVEL_COMPARE.finditer(u.code):
            sites.append((u.path, u.line(m.start()), "levels compared: " + " ".join(m.group(0).split())[:60]))
        for m in SEVERITY_MASK.finditer(u.code):
            sites.append((u.path, u.line(m.start()), "severity bits taken by hand"))
        for name, head, start, body_open, body_close in u.functions:
            body = " ".join(u.code[body_open + 1:body_close].split())
            if re.fullmatch(r"(return|\*?\s*\w+\s*=)\s*(static_cast<\w+>\()?\s*orcHigher\(.*\)\s*\)?;", body):
                sites.append((u.path, u.line(start), "wrapper of orcHigher: " + name))
            elif re.fullmatch(r"return\s*orcLevel\(.*\);", body):
                sites.append((u.path, u.line(start), "wrapper of orcLevel: " + name))
    return sites


def _returns(body):
    """The return expressions of a body."""
    out = []
    for m in re.finditer(r"\breturn\b([^;]*);", body):
        out.append(" ".join(m.group(1).split()))
    return out


def always_zero(root):
    sites = []
    for u in units(root):
        for name, head, start, body_open, body_close in u.functions:
            if name in ("main",) or "::" in name:
                continue
            rtype = [w for w in _return_type(head, name) if w not in ("const", "signed")]
            if not rtype or rtype[-1] in ("*", "&") or not all(w in INT_TYPES for w in rtype):
                continue
            body = u.code[body_open + 1:body_close]
            if re.search(r"\]\s*\([^)]*\)\s*(->[^{]*)?\{|\]\s*\{", body):
                continue  # a lambda's returns are not the function's
            rets = _returns(body)
            if rets and all(ZERO_RETURN.match(r) for r in rets):
                sites.append((u.path, u.line(start), name))
    return sites


def long_functions(root):
    sites = []
    for u in units(root):
        for name, head, start, body_open, body_close in u.functions:
            first = start + len(head) - len(head.lstrip())
            lines = u.line(body_close) - u.line(first) + 1
            if lines > LONG_LIMIT:
                sites.append((u.path, u.line(first), "%s: %d lines" % (name, lines)))
    return sites


def no_note(root):
    sites = []
    folders = []
    for top in PRODUCT:
        for dirpath, dirnames, filenames in os.walk(os.path.join(root, top)):
            dirnames.sort()
            if any(f.endswith((".cpp", ".h", ".y", ".l")) for f in filenames):
                folders.append(dirpath)
    for d in folders:
        # A library that keeps include/ and source/ apart has one note for both.
        note_dir = os.path.dirname(d) if os.path.basename(d) in ("include", "source") else d
        if not os.path.exists(os.path.join(note_dir, "README.md")):
            sites.append((os.path.relpath(note_dir, root), 0, "no README.md"))
    return sorted(set(sites))


def _declared_name(decl):
    """The variable a namespace-scope or static-local declaration defines, and
    whether it is constant; None for what is no variable."""
    s = " ".join(decl.split())
    if not s or re.match(r"^(using|typedef|template|static_assert|namespace|friend|return)\b", s):
        return None
    if re.search(r"\bextern\b", s) and not _assigns(s):
        return None  # a declaration; the definition is counted where it is
    if re.match(r"^(struct|class|union|enum)\b[^=]*$", s) and "{" not in s:
        return None
    if re.match(r"^[A-Z][A-Z0-9_]*\s*\(", s):
        return None  # a macro of declarations (trace words and such)
    head = s.split("=", 1)[0] if _assigns(s) else s
    head = re.sub(r"\{.*$", "", head).strip()
    head = re.sub(r"\[[^\]]*\]\s*$", "", head).strip()
    if "(" in head and not re.search(r"\(\s*\*", head):
        return None  # a function's declaration
    m = re.search(r"([A-Za-z_]\w*)\s*(\[[^\]]*\]\s*)*$", head)
    if not m:
        return None
    name = m.group(1)
    spec = head[:m.start()]
    if not spec.strip() or name in KEYWORDS:
        return None
    if re.search(r"\b(constexpr|constinit\s+const)\b", spec) or "thread_local" in spec:
        return (name, True)
    last_star = max(spec.rfind("*"), spec.rfind("&"))
    if last_star >= 0:
        constant = "const" in spec[last_star:].split() or spec[last_star:].strip().startswith("const")
        constant = constant or "&" == spec[last_star]
    else:
        constant = bool(re.search(r"\bconst\b", spec))
    return (name, constant)


def globals_(root):
    sites = []
    for u in units(root):
        for start, end, text in u.statements:
            t = text.strip()
            if not t:
                continue
            got = _declared_name(t)
            if got is None or got[1]:
                continue
            name = got[0]
            if MESSAGE_TEXT.match(name) or name in CONFIG_RECORD:
                continue
            sites.append((u.path, u.line(start + len(text) - len(text.lstrip())), name))
        for name_f, head, fstart, body_open, body_close in u.functions:
            body = u.code[body_open + 1:body_close]
            for m in re.finditer(r"(?:^|[;{}])\s*(static\s+[^;(]*(?:\([^;]*)?);", body):
                decl = m.group(1)
                if decl.startswith(("static_assert", "static_cast")):
                    continue
                got = _declared_name(decl[len("static"):])
                if got is None or got[1]:
                    continue
                sites.append((u.path, u.line(body_open + 1 + m.start(1)), "%s (static in %s)" % (got[0], name_f)))
    return sites


UPPERCASE = re.compile(r"(?<![\w.>:])_[A-Z]\w*")


def uppercase(root):
    seen = {}
    for u in units(root):
        for m in UPPERCASE.finditer(u.code):
            name = m.group(0)
            if SYSTEM_UPPERCASE.match(name):
                continue
            seen.setdefault((u.path, name), u.line(m.start()))
    # One site per identifier and file: a name counts once in every file that
    # has it (file-local names are what the rule is about).
    return sorted((p, line, name) for (p, name), line in seen.items())


CODE_CAST = re.compile(r"\bstatic_cast<\s*(u?int32_t)\s*>\s*\(")
CODE_OPERAND = re.compile(r"\b(\w*Rc(?![a-z])\w*|\w*_RC(_\w*)?|rc\w*|orc[A-Z]\w*\s*\()")


def code_casts(root):
    sites = []
    for u in units(root):
        for m in CODE_CAST.finditer(u.code):
            end = _call_end(u.code, m.end() - 1)
            operand = u.code[m.end():end - 1]
            if CODE_OPERAND.search(operand):
                sites.append((u.path, u.line(m.start()), "%s(%s)" % (m.group(1), " ".join(operand.split())[:50])))
    return sites


FIGURES = {
    "two-statement": two_statement,
    "merge": merge,
    "always-zero": always_zero,
    "long": long_functions,
    "no-note": no_note,
    "globals": globals_,
    "uppercase": uppercase,
    "code-casts": code_casts,
}


def main(argv):
    if len(argv) < 2 or argv[1] not in FIGURES:
        sys.stderr.write("usage: codecount.py {%s} [SOURCE_DIR]\n" % "|".join(FIGURES))
        return 2
    root = argv[2] if len(argv) > 2 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    sites = FIGURES[argv[1]](os.path.abspath(root))
    for path, line, what in sites:
        print("%s:%d: %s" % (path, line, what) if line else "%s: %s" % (path, what))
    print("%s: %d" % (argv[1], len(sites)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
