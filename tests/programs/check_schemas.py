#!/usr/bin/env python3
"""Validates every JSON file under kat/ against its schema in kat/schema/ (JSON Schema draft
2020-12) with the jsonschema package (Debian's python3-jsonschema). Every file must have a
schema, and every schema must be a valid draft 2020-12 schema. Every file under kat/ but
SHA256SUMS itself must also be listed in kat/SHA256SUMS with its sum.

usage: check_schemas.py KAT_DIR
"""

import fnmatch
import hashlib
import json
import os
import sys

from jsonschema import Draft202012Validator

# Which schema each file follows, by its path under kat/.
SCHEMAS = [
    ("feldvec.json", "feldvec-report.schema.json"),
    ("pedvec.json", "pedvec-report.schema.json"),
    ("*-negative.json", "negative.schema.json"),
    ("accumulated.json", "accumulated.schema.json"),
    ("components/*.json", "components.schema.json"),
    ("trace/*.json", "trace.schema.json"),
]


def schema_for(rel):
    for pattern, schema in SCHEMAS:
        if fnmatch.fnmatch(rel, pattern):
            return schema
    return None


def refuses_broken(validator, doc):
    """The schema bites: the file without its first member, or with its first string member
    a number, is refused."""
    first = next(iter(doc))
    without = {k: v for k, v in doc.items() if k != first}
    if validator.is_valid(without):
        return False
    text = next((k for k, v in doc.items() if isinstance(v, str)), None)
    return text is None or not validator.is_valid({**doc, text: 7})


def main():
    kat_dir = sys.argv[1]
    schema_dir = os.path.join(kat_dir, "schema")
    validators = {}
    for name in sorted(os.listdir(schema_dir)):
        with open(os.path.join(schema_dir, name), encoding="utf-8") as f:
            schema = json.load(f)
        Draft202012Validator.check_schema(schema)
        if schema.get("$schema") != "https://json-schema.org/draft/2020-12/schema":
            print(f"schema/{name}: not a draft 2020-12 schema")
            return 1
        validators[name] = Draft202012Validator(schema)
    unused = set(validators)
    passed = failed = 0
    for root, dirs, files in os.walk(kat_dir):
        dirs[:] = sorted(d for d in dirs if d != "schema")
        for name in sorted(files):
            if not name.endswith(".json"):
                continue
            rel = os.path.relpath(os.path.join(root, name), kat_dir)
            schema = schema_for(rel)
            if schema is None or schema not in validators:
                print(f"{rel}: no schema in kat/schema/ for it")
                failed += 1
                continue
            unused.discard(schema)
            with open(os.path.join(kat_dir, rel), encoding="utf-8") as f:
                doc = json.load(f)
            errors = sorted(validators[schema].iter_errors(doc), key=lambda e: list(e.path))
            if errors:
                failed += 1
                for e in errors[:5]:
                    path = "/".join(map(str, e.path))
                    print(f"{rel}: at /{path}: {e.message[:300]}")
            elif not refuses_broken(validators[schema], doc):
                failed += 1
                print(f"{rel}: schema/{schema} accepts the file with a member removed or broken")
            else:
                passed += 1
                print(f"{rel}: valid against schema/{schema}")
    with open(os.path.join(kat_dir, "SHA256SUMS"), encoding="ascii") as f:
        sums = dict(reversed(line.split()) for line in f if line.strip())
    for root, dirs, files in os.walk(kat_dir):
        dirs.sort()
        for name in sorted(files):
            rel = os.path.relpath(os.path.join(root, name), kat_dir)
            if rel in ("SHA256SUMS", "README.md"):
                continue
            with open(os.path.join(kat_dir, rel), "rb") as f:
                digest = hashlib.sha256(f.read()).hexdigest()
            if sums.pop(rel, None) != digest:
                failed += 1
                print(f"{rel}: kat/SHA256SUMS does not list it with its sum {digest}")
    for rel in sorted(sums):
        failed += 1
        print(f"{rel}: listed in kat/SHA256SUMS but not shipped")
    # The conformance round's files are written by dkgtrace prompt and the implementation under
    # test, not shipped: the CTest dkgtrace_conformance_round validates them.
    for schema in sorted(s for s in unused if not s.startswith("conformance-")):
        print(f"schema/{schema}: no shipped file follows it")
        failed += 1
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
