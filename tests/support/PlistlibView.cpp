/*
 * Runs plistlib under python3 through PythonOutput; bytes values become Base64 strings for JSON,
 * and trimming drops print's newline.
 */
#include "support/PlistlibView.h"

#include "support/RunPython.h"

QByteArray PlistlibView(const QString& path) {
    return PythonOutput(R"(
import base64, json, plistlib, sys
try:
    with open(sys.argv[1], "rb") as f:
        value = plistlib.load(f)
    print(json.dumps(value, sort_keys=True, default=lambda b: base64.b64encode(b).decode()))
except Exception as e:
    print("unreadable: " + type(e).__name__)
)",
                        {path})
        .trimmed();
}
