"""Checks what the client sends and what the stand-in answers against the service's own API description
(open-api.json, OpenAPI 3.0): request bodies and JSON answers against the schemas of their path and method.
Offline: python3-jsonschema, the description read from the shared schemas folder."""
import copy
import json
import re

import jsonschema


def _nullable(node):
    """OpenAPI 3.0 "nullable" as JSON Schema: null is one more allowed value."""
    if isinstance(node, list):
        return [_nullable(x) for x in node]
    if not isinstance(node, dict):
        return node
    out = {k: _nullable(v) for k, v in node.items()}
    if out.pop("nullable", False):
        if isinstance(out.get("type"), str):
            out["type"] = [out["type"], "null"]
            if "enum" in out:
                out["enum"] = list(out["enum"]) + [None]
        else:
            out = {"anyOf": [{"type": "null"}, out]}
    return out


class Contract:
    def __init__(self, path):
        with open(path, encoding="utf-8") as f:
            doc = json.load(f)
        self.components = _nullable(doc["components"])
        self.routes = []
        for template, item in doc["paths"].items():
            pattern = "^" + re.sub(r"\{[^}]+\}", "[^/]+", template) + "$"
            self.routes.append((template.count("{"), re.compile(pattern), template, item))
        # A literal segment wins over a parameter ("/sessions/online" over "/sessions/{referenceNumber}").
        self.routes.sort(key=lambda r: r[0])
        self.checked = {}
        self.answers = {}  # "METHOD /template" -> the answer statuses checked
        self.violations = []

    def operation(self, method, path):
        for _, pattern, template, item in self.routes:
            if pattern.match(path) and method.lower() in item:
                return template, item[method.lower()]
        return None, None

    def _validate(self, schema, value, what):
        root = {"components": self.components}
        root.update(_nullable(copy.deepcopy(schema)))
        validator = jsonschema.Draft4Validator(root)
        return ["%s: %s at %s" % (what, e.message, "/".join(str(p) for p in e.absolute_path))
                for e in validator.iter_errors(value)][:5]

    def check(self, method, path, request_type, request_body, status, response_type, response_body):
        """Records the exchange; the schema problems found go to violations."""
        template, op = self.operation(method, path)
        if op is None:
            self.violations.append("%s %s: no such operation in the API description" % (method, path))
            return
        key = "%s %s" % (method, template)
        self.checked[key] = self.checked.get(key, 0) + 1
        self.answers[key] = sorted(set(self.answers.get(key, [])) | {status})
        problems = []
        body_spec = (op.get("requestBody") or {}).get("content", {})
        if request_body and "json" in (request_type or ""):
            spec = body_spec.get("application/json")
            if spec is None:
                problems.append("request: JSON where the description has none")
            else:
                try:
                    problems += self._validate(spec["schema"], json.loads(request_body), "request")
                except ValueError as e:
                    problems.append("request: not JSON (%s)" % e)
        responses = op.get("responses", {})
        answer = responses.get(str(status))
        if answer is None:
            problems.append("answer %d: not among %s" % (status, sorted(responses)))
        elif response_body and "json" in (response_type or ""):
            content = answer.get("content", {})
            spec = content.get(response_type.split(";")[0].strip()) or content.get("application/json")
            if spec is None or "schema" not in spec:
                problems.append("answer %d: JSON where the description has none" % status)
            else:
                try:
                    problems += self._validate(spec["schema"], json.loads(response_body), "answer %d" % status)
                except ValueError as e:
                    problems.append("answer %d: not JSON (%s)" % (status, e))
        for p in problems:
            self.violations.append("%s: %s" % (key, p))
