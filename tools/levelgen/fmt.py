import json
def dump(v, indent=0):
    one = json.dumps(v, ensure_ascii=False)
    if len(one) + indent <= 96 or not isinstance(v, (dict, list)):
        return one
    pad = ' ' * (indent + 2)
    if isinstance(v, dict):
        items = [pad + json.dumps(k) + ': ' + dump(x, indent + 2) for k, x in v.items()]
        return '{\n' + ',\n'.join(items) + '\n' + ' ' * indent + '}'
    items = [pad + dump(x, indent + 2) for x in v]
    return '[\n' + ',\n'.join(items) + '\n' + ' ' * indent + ']'
def write(root, path, v):
    import os
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, 'w') as f:
        f.write(dump(v) + '\n')
