#!/usr/bin/python3
"""Checks YAML files against a JSON Schema with the jsonschema package (python3-jsonschema).

Usage: validate_with_schema.py SCHEMA FILE...
Checks the schema itself first (exit 2 when it is no valid draft 2020-12 schema), then
prints one line per file: "FILE: ok", or "FILE: invalid: PLACE: MESSAGE" for the first
fault found.
"""
import json
import sys

import jsonschema
import yaml


def main():
    with open(sys.argv[1], encoding="utf-8") as schema_file:
        schema = json.load(schema_file)
    try:
        jsonschema.Draft202012Validator.check_schema(schema)
    except jsonschema.SchemaError as error:
        print(f"schema: {error.message}")
        return 2
    validator = jsonschema.Draft202012Validator(schema)
    for path in sys.argv[2:]:
        with open(path, encoding="utf-8") as document:
            value = yaml.safe_load(document)
        errors = sorted(validator.iter_errors(value), key=lambda e: list(e.absolute_path))
        if errors:
            place = ".".join(str(part) for part in errors[0].absolute_path) or "(document)"
            print(f"{path}: invalid: {place}: {errors[0].message}")
        else:
            print(f"{path}: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
