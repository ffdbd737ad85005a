"""Checks JSON documents against a JSON Schema, for the preview's tests.

Usage: check_schema.py SCHEMA DOCUMENT...

Prints every way each document breaks the schema. Exit status 0 when every
document meets it, 1 when one does not, 2 when the schema itself is no valid
schema or a file cannot be read, 3 when the validator is not installed
(Debian's python3-jsonschema, which scripts/setup.sh installs).
"""
import json
import sys

try:
    import jsonschema
except ImportError:
    print("python3-jsonschema is not installed (scripts/setup.sh installs it)")
    sys.exit(3)


def main(arguments):
    if len(arguments) < 2:
        print(__doc__)
        return 2
    try:
        with open(arguments[0], encoding="utf-8") as file:
            schema = json.load(file)
        # The validator of the draft the schema names in "$schema".
        validator_class = jsonschema.validators.validator_for(schema)
        validator_class.check_schema(schema)
    except (OSError, ValueError, jsonschema.exceptions.SchemaError) as error:
        print(f"{arguments[0]}: {error}")
        return 2
    validator = validator_class(schema)
    status = 0
    for path in arguments[1:]:
        try:
            with open(path, encoding="utf-8") as file:
                document = json.load(file)
        except (OSError, ValueError) as error:
            print(f"{path}: {error}")
            return 2
        try:
            errors = sorted(validator.iter_errors(document), key=lambda e: list(e.absolute_path))
        except jsonschema.exceptions.RefResolutionError as error:
            # A "$ref" of the schema that the validator cannot follow.
            print(f"{arguments[0]}: {error}")
            return 2
        for error in errors:
            where = "/".join(str(part) for part in error.absolute_path)
            print(f"{path}: at /{where}: {error.message}")
            status = 1
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
